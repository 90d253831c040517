/*
 * Answers PowerShell tab completion through an environment variable rather than ordinary
 * arguments. The registration script has PowerShell parse the line up to the cursor, pack its
 * words as Base64 JSON into that variable and run the program. run_payload_completion then decodes
 * them, puts them in a per-thread store, builds the command tree and prints the candidates.
 * raw_completion_words reads the same store and falls back to the process's own arguments when it
 * is unset, so the store is filled before the tree is built.
 */
#include "cli/powershell.h"

#include <cstdlib>
#include <system_error>

#include "cli/complete.h"
#include "json/json.h"
#include "output.h"
#include "util/base64.h"
#include "util/file_read.h"
#include "util/utf8.h"

namespace vlx {
namespace completions {

VLX_JSON_RECORD(PowershellCompletionPayload);
// The two keys must match those the script puts in its payload, or decoding a request fails.
VLX_JSON_RECORD(PowershellCompletionPayload) {
    using P = PowershellCompletionPayload;
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<P>("PowershellCompletionPayload", json::field("version", &P::version),
                                          json::field("args", &P::args));
    return d;
    // clang-format on
}

namespace {

// Set only while a RawWordsScope lives. A set but empty list still counts as an answer and stops
// the fallback to the process arguments.
thread_local std::optional<std::vector<std::string>> raw_store;

// When the cursor follows a space, an empty word is appended so that the last word is the one to
// complete: "tool run " sends ["tool", "run", ""]. Each answer line is split at its first tab into
// candidate and help; without a tab the candidate serves as both.
constexpr std::string_view POWERSHELL_SCRIPT = R"PS(
Register-ArgumentCompleter -Native -CommandName %NAME% -ScriptBlock {
    param($wordToComplete, $commandAst, $cursorPosition)

    $commandStart = $commandAst.Extent.StartOffset
    $cursorInCommand = [Math]::Max(
        0,
        [Math]::Min($cursorPosition - $commandStart, $commandAst.Extent.Text.Length)
    )
    $commandText = $commandAst.Extent.Text.Substring(0, $cursorInCommand)
    $tokens = $null
    $parseErrors = $null
    $parsedAst = [System.Management.Automation.Language.Parser]::ParseInput(
        $commandText,
        [ref]$tokens,
        [ref]$parseErrors
    )
    $parsedCommand = $parsedAst.Find({
        param($node)
        $node -is [System.Management.Automation.Language.CommandAst]
    }, $true)
    if ($null -eq $parsedCommand) {
        return
    }

    $completionArgs = [System.Collections.Generic.List[string]]::new()
    foreach ($element in $parsedCommand.CommandElements) {
        if (
            $element -is [System.Management.Automation.Language.StringConstantExpressionAst] -or
            $element -is [System.Management.Automation.Language.ExpandableStringExpressionAst]
        ) {
            [void]$completionArgs.Add([string]$element.Value)
        }
        else {
            [void]$completionArgs.Add([string]$element.Extent.Text)
        }
    }

    if ($wordToComplete -eq "") {
        [void]$completionArgs.Add("")
    }
    elseif ($completionArgs.Count -eq 0) {
        [void]$completionArgs.Add($wordToComplete)
    }
    else {
        # A quoted word reaches the program without its quotes, as the
        # command would get it; any other word as typed.
        $lastElement = $parsedCommand.CommandElements[$completionArgs.Count - 1]
        if (-not ($lastElement -is [System.Management.Automation.Language.StringConstantExpressionAst])) {
            $completionArgs[$completionArgs.Count - 1] = $wordToComplete
        }
    }

    $payloadJson = [ordered]@{
        version = 1
        args = $completionArgs.ToArray()
    } | ConvertTo-Json -Compress
    $payload = [Convert]::ToBase64String(
        [System.Text.Encoding]::UTF8.GetBytes($payloadJson)
    )
    $previousPayload = [Environment]::GetEnvironmentVariable(
        "%VAR%",
        "Process"
    )

    try {
        $env:%VAR% = $payload
        $results = & %PATH% 2>$null
    }
    finally {
        if ($null -eq $previousPayload) {
            Remove-Item Env:\%VAR% -ErrorAction SilentlyContinue
        }
        else {
            $env:%VAR% = $previousPayload
        }
    }

    $results | ForEach-Object {
        $split = $_ -split "`t", 2
        $candidate = $split[0]
        $help = if ($split.Length -eq 2) { $split[1] } else { $candidate }
        # Quoted where PowerShell would read it otherwise: "@" and "#" begin
        # a splat and a comment.
        $completionText = if ($candidate -match '^[@#]|[\s''"`$;&|<>(){},]') {
            "'" + $candidate.Replace("'", "''") + "'"
        }
        else {
            $candidate
        }

        [System.Management.Automation.CompletionResult]::new(
            $completionText,
            $candidate,
            "ParameterValue",
            $help
        )
    }
}
)PS";

// The search resumes after the inserted text, so a replacement that contains `from` is not
// expanded again. `from` must not be empty: it would match at every position and the loop would
// not end.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
    for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
}

}  // namespace

// Does not check the version; run_payload_completion does.
std::optional<PowershellCompletionPayload> decode_payload(std::string_view base64_text) {
    auto bytes = base64_decode_strict(base64_text);
    if (!bytes) return std::nullopt;
    auto payload = json::deserialize<PowershellCompletionPayload>(*bytes);
    if (!payload) return std::nullopt;
    return std::move(payload).value();
}

bool run_payload_completion(const std::function<cli::Command()>& build_tree) {
    const char* raw = std::getenv(PAYLOAD_VAR);
    if (raw == nullptr) return false;
    // Copied before the variable is removed, since the pointer from getenv may not be used after
    // that.
    std::string value = utf8_lossy(raw);
    ::unsetenv(PAYLOAD_VAR);

    auto payload = decode_payload(value);
    // A bad request still returns true, so the caller does not go on to treat it as a normal
    // command; the shell just gets no candidates. The check for empty args also keeps size() - 1
    // below from wrapping round.
    if (!payload || payload->version != 1 || payload->args.empty()) return true;

    // Takes a copy, because payload->args is still needed below, and lasts until the function
    // returns, covering both the tree building and the completion.
    RawWordsScope scope(payload->args);
    cli::Command tree = build_tree();
    // The error_code form does not throw when the working directory is gone; completion then runs
    // without a directory.
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    std::optional<std::filesystem::path> dir;
    if (!ec) dir = cwd;
    auto candidates = cli::complete(tree, payload->args, payload->args.size() - 1, dir);
    // A failed write ends the answer silently.
    (void)write_stdout_exact(Exact::PlainLines, cli::format_candidates(cli::Shell::Powershell, candidates));
    return true;
}

// Each single quote is doubled, so it's becomes 'it''s'. A $ or backtick needs no change, as
// PowerShell does not expand them between single quotes.
std::string quote_powershell_literal(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    out += '\'';
    return out;
}

// Name and path go in as quoted literals, so a path with spaces stays one word. The variable name
// goes in bare, because the script uses it after $env: and inside its own quotes.
std::string powershell_registration(std::string_view name, std::string_view program_path) {
    std::string script(POWERSHELL_SCRIPT);
    replace_all(script, "%NAME%", quote_powershell_literal(name));
    replace_all(script, "%PATH%", quote_powershell_literal(program_path));
    replace_all(script, "%VAR%", PAYLOAD_VAR);
    return script;
}

Status print_powershell_registration(std::string_view name, std::string_view program_path) {
    StdoutLock out;
    int err = out.write_exact_raw(Exact::Document, powershell_registration(name, program_path));
    if (err != 0) return context_write_shell_completions(os_error_cause(err));
    return {};
}

std::vector<std::string> raw_completion_words() {
    if (raw_store) return *raw_store;
    // Arguments here each end in a NUL byte. An unreadable file counts as empty and gives no
    // words.
    std::string all = read_file_or_nothing("/proc/self/cmdline").value_or(std::string());
    std::vector<std::string> args;
    std::size_t start = 0;
    // Empty arguments are kept, but the final NUL adds none: "a\0\0" splits into "a" and "".
    while (start < all.size()) {
        std::size_t end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        args.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    std::vector<std::string> words;
    bool after = false;
    // Starts at 1 to skip the program name. Only the first "--" is a separator, so "tool -- a --
    // b" gives a, -- and b.
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (after) words.push_back(utf8_lossy(args[i]));
        else if (args[i] == "--") after = true;
    }
    return words;
}

// Use one scope at a time per thread: a nested one would replace these words and, when destroyed,
// leave the store unset for the outer one.
RawWordsScope::RawWordsScope(std::vector<std::string> words) { raw_store = std::move(words); }
RawWordsScope::~RawWordsScope() { raw_store.reset(); }

}  // namespace completions
}  // namespace vlx
