#!/usr/bin/env python3
"""The answers of bench/answer_rows.sh: writes the answer of one shape, about SIZE bytes long (at
least one element of its bulk: SIZE 0 gives the tiny answer of the same form), to OUT.
Usage: answer_rows_answers.py <shape> <size in bytes> <out file> <workspace ID> <data source ID>

Shapes, each the answer of one route:
  vac_pointers   GET /v1/async_tasks/<id>: a succeeded task whose result maps many resources
  vac_unused     the same with few resources and the bulk in a member of the result not read
  ds_properties  GET /v1/data_sources/<id>: a data source of many properties
  ds_pages       POST /v1/data_sources/<id>/query: 100 pages of many properties each
  sql_rows       POST /v1/tools/kelt_sql_query: many rows of eight cells
  plan_changes   POST /v1/tools/kelt_plan_table: a plan of many column changes
  runs_escaped   POST /api/v3/workersListWorkflowRuns: 50 runs, each waiting for input under a
                 long name full of escapes
  flows_escaped  POST /api/v3/workersListCapabilities: 50 workflows, each with a long escaped
                 description in its manual input schema
  rows_cells     POST /v1/tools/kelt_query_rows: 100 rows of eight long escaped cells
  sync_tasks     POST /api/v3/workersGetSyncStatus: many sync tasks
"""
import sys

shape, size, out_path, workspace, source = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]

# Text full of escapes: quotes, backslashes, a non-ASCII letter and a control character, each
# written escaped, between plain words.
ESCAPED_PIECE = r'say \"caf\u00e9\" to \\them\\ \u00e9t\u00e9\n '


def escaped_text(length):
    count = max(1, length // len(ESCAPED_PIECE))
    return ESCAPED_PIECE * count


def write_list(out, head, element, tail, room, count=None):
    """head, the elements element(i) joined by commas, tail(number of elements): as many elements
    as fill `room` bytes (at least one), or `count` of them."""
    out.write(head)
    written = len(head)
    i = 0
    batch = []
    while True:
        text = element(i)
        if i > 0 and (i >= count if count is not None else written + len(text) + 1 > room):
            break
        batch.append(text)
        written += len(text) + 1
        i += 1
        if len(batch) >= 4096:
            out.write(("," if i > len(batch) else "") + ",".join(batch))
            batch = []
    if batch:
        out.write(("," if i > len(batch) else "") + ",".join(batch))
    out.write(tail(i))
    return i


def pointers(out):
    write_list(out, '{"status":"succeeded","result":{"object":"infra_as_code_result",'
               '"createdRecordCounts":{"page":1},"resourceIdToResourcePointers":{',
               lambda i: f'"r{i:08d}":{{"type":"page","id":"p-{i:08d}","spaceId":"{workspace}"}}',
               lambda n: "}}}", size)


def unused(out):
    write_list(out, '{"status":"succeeded","result":{"object":"infra_as_code_result",'
               f'"resourceIdToResourcePointers":{{"pg":{{"type":"page","id":"p-1","spaceId":"{workspace}"}}}},'
               '"createdRecordCounts":{"page":1},"x":[',
               lambda i: "0", lambda n: "]}}", size)


def ds_properties(out):
    write_list(out, f'{{"object":"data_source","id":"{source}","title":[{{"type":"text","text":{{"content":"Tasks"}},'
               '"plain_text":"Tasks"}],"properties":{"Name":{"id":"title","name":"Name","type":"title","title":{}},',
               lambda i: f'"p{i:08d}":{{"id":"i{i:08d}","name":"p{i:08d}","type":"rich_text","rich_text":{{}}}}',
               lambda n: "}}", size)


def ds_pages(out):
    per_page = max(1, size // 100)
    props = max(1, (per_page - 300) // 110)
    cells = ",".join(f'"p{j:05d}":{{"id":"i{j:05d}","type":"rich_text","rich_text":[{{"type":"text",'
                     f'"text":{{"content":"abc"}},"plain_text":"abc"}}]}}' for j in range(props))
    write_list(out, '{"object":"list","results":[',
               lambda i: f'{{"object":"page","id":"00000000-0000-4000-8000-{i:012d}","properties":{{'
                         f'"Name":{{"id":"title","type":"title","title":[{{"type":"text","text":{{"content":"Page {i}"}},'
                         f'"plain_text":"Page {i}"}}]}},{cells}}}}}',
               lambda n: '],"has_more":false,"next_cursor":null}', size, count=100)


def sql_rows(out):
    columns = ",".join(f'{{"name":"c{j}","pgType":"{t}"}}' for j, t in
                       enumerate(["int4", "text", "bool", "text", "float8", "text", "int4", "text"]))
    write_list(out, f'{{"columns":[{columns}],"durationMs":1,"rows":[',
               lambda i: '[1,"ab",true,null,2.5,"cd",3,"ef"]',
               lambda n: f'],"rowCount":{n}}}', size)


def plan_changes(out):
    write_list(out, '{"currentFingerprint":"fp-old","planFingerprint":"fp-new","action":"update",'
               '"selectOptionChanges":[],"uniqueConstraintChanges":[],"destructive":false,"changes":[',
               lambda i: f'{{"action":"create","current":null,"desired":{{"name":"c{i:08d}","title":"Column {i}",'
                         '"type":"text"}}',
               lambda n: "]}", size)


def runs_escaped(out):
    name = escaped_text(size // 50)
    write_list(out, '{"runs":[',
               lambda i: f'{{"runId":"5d1c0e2f-3a4b-4c6d-9e8f-{i:012d}","latestAttemptRunId":'
                         '"aaaaaaaa-0000-4000-8000-000000000001","workflowKey":"nightly","status":"waiting",'
                         '"startedAt":"2026-03-01T10:00:00Z","endedAt":null,"attemptNumber":1,'
                         f'"workflowInputRequest":{{"name":"{name}","stepKey":"review","requestPageId":"1f2e-3d4c",'
                         '"expiresAt":"2026-03-02T00:00:00Z"}}',
               lambda n: "]}", size, count=50)


def flows_escaped(out):
    text = escaped_text(size // 50)
    write_list(out, '{"capabilities":[',
               lambda i: f'{{"_tag":"workflow","key":"flow{i}","workflowData":{{"name":"Flow {i}","description":"",'
                         '"triggerTypes":["cron","manual"],"manualInputSchema":{"required":["day"],'
                         f'"properties":{{"day":{{"type":"string","description":"{text}"}}}}}}}}}}',
               lambda n: "]}", size, count=50)


def rows_cells(out):
    cell = escaped_text(size // 800)
    columns = ",".join(f'{{"id":"c{j}","name":"n{j}","title":"N{j}","physicalName":"n{j}","type":"text"}}'
                       for j in range(8))
    cells = ",".join(f'"c{j}":"{cell}"' for j in range(8))
    write_list(out, f'{{"columns":[{columns}],"rows":[',
               lambda i: f'{{"id":"r{i}","cells":{{{cells}}}}}',
               lambda n: '],"hasMore":false,"limit":100}', size, count=100)


def sync_tasks(out):
    write_list(out, '{"syncTasks":[',
               lambda i: f'{{"capabilityKey":"sync-{i}","capabilityType":"sync","status":"error","executing":false,'
                         '"checks":[{"slug":"execution","status":"error","description":"failing","error":"boom"}],'
                         '"collectionId":"coll-1","disabled":false,"schedule":{"type":"interval","intervalMs":300000},'
                         '"stats":{"consecutiveFailureCount":1,"recentRunDurationsMs":[],"totalUpsertsProcessed":1,'
                         '"totalDeletesProcessed":0,"cycleUpsertsProcessed":0,"cycleDeletesProcessed":0,'
                         '"consecutiveEmptyResponseCount":0,"consecutiveHasMoreCount":0}}',
               lambda n: "]}", size)


SHAPES = {f.__name__: f for f in [ds_properties, ds_pages, sql_rows, plan_changes, runs_escaped, flows_escaped,
                                   rows_cells, sync_tasks]}
SHAPES["vac_pointers"] = pointers
SHAPES["vac_unused"] = unused

with open(out_path, "w", buffering=1 << 20) as out:
    SHAPES[shape](out)
