"""The peer of bench/datasources_query.sh: the same 100 query requests with Python's standard
library, each answer parsed, and the ID and title of every page written as tab-separated lines.
Usage: python3 bench/datasources_query_peer.py <base URL> <data source ID>"""
import json
import sys
import urllib.request

base, source = sys.argv[1], sys.argv[2]
out = sys.stdout
cursor = None
rows = 0
while rows < 10000:
    body = {"page_size": 100}
    if cursor:
        body["start_cursor"] = cursor
    request = urllib.request.Request(
        f"{base}/v1/data_sources/{source}/query", data=json.dumps(body, separators=(",", ":")).encode(), method="POST",
        headers={"Authorization": "Bearer bench-token", "Vellix-Version": "2025-09-03",
                 "Content-Type": "application/json"})
    with urllib.request.urlopen(request) as response:
        answer = json.load(response)
    for page in answer["results"]:
        title = "".join(t.get("plain_text", "") for t in page["properties"]["Name"]["title"])
        out.write(f"{page['id']}\t{title}\n")
        rows += 1
    if not answer.get("has_more"):
        break
    cursor = answer.get("next_cursor")
