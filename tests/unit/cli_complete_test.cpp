/*
 * Checks shell completion from the command-line words to the text handed back to a shell, and the
 * strict decoding of the base64 and JSON payload that can carry those words. Words and an index go
 * through `complete` over a freshly built toy command tree, which yields candidates, and
 * `format_candidates` turns these into one line each in the form the given shell reads. Several
 * tests are tables of cases that print the failing input beside the result. Two pieces of process
 * state matter: the environment, cleared while a line is completed, and the stored raw words,
 * replaced while a scope object lives.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "cli/complete.h"
#include "cli/powershell.h"
#include "scoped_env.h"
#include "support/cli_toy_tree.h"
#include "support/temp_home.h"
#include "util/base64.h"

namespace vlx::cli {
namespace {

std::vector<std::string> values(const std::vector<Candidate>& cs) {
    std::vector<std::string> out;
    for (const auto& c : cs) out.push_back(c.value);
    return out;
}

// Completes the last of the given words and returns only the candidate values. The list must hold
// at least the program name, because the index is `words.size() - 1` and would wrap around on an
// empty list.
std::vector<std::string> complete_line(std::vector<std::string> words,
                                       std::optional<std::filesystem::path> cwd = std::nullopt) {
    // The guard comes before the tree is built and walked and lives until the return, so values
    // exported in the shell that runs the tests can't reach the result.
    test::ScopedEnv env;
    env.unset("VELLIX_ENV").unset("VELLIX_API_VERSION");
    Command tree = toy::build();
    return values(complete(tree, words, words.size() - 1, cwd));
}

using V = std::vector<std::string>;

TEST(CliComplete, WalksTheWordsLikeTheParser) {
    struct Case {
        V words;
        V expected;
    };
    // The last word of each case is the one being completed, so an empty string there asks for
    // everything possible at that position. Earlier words change the offers: after `-v`,
    // completing `--` no longer lists `--verbose`, since that flag is already used.
    std::vector<Case> cases = {
        // Visible subcommands only, in order, with the help subcommand.
        {{"vlx", ""}, {"api", "workers", "token", "help"}},
        {{"vlx", "wor"}, {"workers"}},
        {{"vlx", "tools"}, {}},
        // Visible options only; hidden ones are never offered.
        {{"vlx", "--e"}, {}},
        {{"vlx", "--"}, {"--verbose", "--workers-config-file", "--help", "--version"}},
        {{"vlx", "-v", "--"}, {"--workers-config-file", "--help", "--version"}},
        // Global options after subcommands; the command's own options first.
        {{"vlx", "workers", "delete", "--"}, {"--yes", "--verbose", "--workers-config-file", "--help", "--version"}},
        // Possible values (names, not aliases) for a pending option and in the `=` form.
        {{"vlx", "--env", ""}, {"local", "dev", "stg", "prod"}},
        {{"vlx", "--env", "d"}, {"dev"}},
        {{"vlx", "--env=s"}, {"--env=stg"}},
        {{"vlx", "--env", "dev", "w"}, {"workers"}},
        {{"vlx", "completions", ""}, {"bash", "elvish", "fish", "powershell", "zsh"}},
        // Aliases resolve (hidden ones too); the chosen command's subcommands follow.
        {{"vlx", "workers", "ls", "--c"}, {"--cursor"}},
        {{"vlx", "workers", "rm", "--y"}, {"--yes"}},
        // The value completer of the positional that takes the word.
        {{"vlx", "api", "/v1/pages", "Acc"}, {"Accept:application/json", "Accept:text/plain"}},
        // A subcommand word is offered beside the first positional.
        {{"vlx", "api", "l"}, {"ls"}},
        {{"vlx", "api", "-d", ""}, {}},
        // A free-text value that looks like an option is a value, as for the parser.
        {{"vlx", "api", "/p", "-d", "--"}, {}},
        {{"vlx", "api", "/p", "-d", "-x", "--sp"}, {"--spec"}},
        {{"vlx", "api", "ls", "--"},
         {"--json", "--plain", "--help", "--verbose", "--workers-config-file", "--version"}},
        // `help` takes command paths.
        {{"vlx", "help", "workers", "d"}, {"dev", "delete"}},
        // After `--` only the pass-through positional.
        {{"vlx", "workers", "dev", "--", "--p"}, {}},
        {{"vlx", "workers", "dev", "--p"}, {"--port"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(complete_line(c.words), c.expected) << testing::PrintToString(c.words);
    }
}

TEST(CliComplete, HelpTextsAndHiddenCommandsMadeVisible) {
    test::ScopedEnv env;
    env.unset("VELLIX_ENV");
    Command tree = toy::build();
    V words = {"vlx", "t"};
    auto cs = complete(tree, words, 1, std::nullopt);
    ASSERT_EQ(values(cs), V{"token"});
    EXPECT_EQ(cs[0].help, "Print the token");
    // The change is made on the same tree, so the next call must see it. `tools` then comes before
    // `token`, in the order of declaration.
    tree.find_subcommand("tools")->hidden(false);
    EXPECT_EQ(values(complete(tree, words, 1, std::nullopt)), (V{"tools", "token"}));
    // The index selects the word; later words are ignored.
    V more = {"vlx", "wor", "list", "--json"};
    EXPECT_EQ(values(complete(tree, more, 1, std::nullopt)), V{"workers"});
}

TEST(CliComplete, FilePaths) {
    // The directory holds a plain file, a folder with one file and a dot file. An empty word
    // offers the first two but not `.hidden`, which appears only once the word itself starts with
    // a dot. Folders end in a slash, so completing `sub/` again goes on inside them.
    test::TempDir dir;
    test::write_file(dir.path() / "alpha.json", "{}");
    test::write_file(dir.path() / "sub" / "inner.txt", "x");
    test::write_file(dir.path() / ".hidden", "x");
    struct Case {
        std::string word;
        V expected;
    };
    std::vector<Case> cases = {
        {"", {"alpha.json", "sub/"}}, {"a", {"alpha.json"}}, {"sub/", {"sub/inner.txt"}},
        {"sub/i", {"sub/inner.txt"}}, {".h", {".hidden"}},   {"nope/", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(values(complete_paths(c.word, dir.path())), c.expected) << c.word;
    // An absolute word needs no working directory, and the candidate keeps the absolute form that
    // was typed. A relative word without a working directory has nothing to be resolved against
    // and gives no candidates.
    EXPECT_EQ(values(complete_paths((dir.path() / "al").string(), std::nullopt)),
              V{(dir.path() / "alpha.json").string()});
    EXPECT_TRUE(complete_paths("a", std::nullopt).empty());
    // Path-typed options complete files by default.
    EXPECT_EQ(complete_line({"vlx", "--workers-config-file", "a"}, dir.path()), V{"alpha.json"});
    // In the `=` form the shell replaces the whole word, so the candidate must repeat the option
    // name in front of the path.
    EXPECT_EQ(complete_line({"vlx", "--workers-config-file=s"}, dir.path()), V{"--workers-config-file=sub/"});
}

TEST(CliComplete, AnswerFormatsOfTheShells) {
    // The first candidate holds a colon and a help text of two lines. Bash gets the value alone,
    // Zsh and Fish also get the first help line. Zsh separates value and help by a colon, so a
    // colon inside the value is escaped: `a:b` becomes `a\:b`, followed by `:Help`.
    std::vector<Candidate> cs = {{"a:b", std::string("Help\nmore"), std::nullopt},
                                 {"plain", std::nullopt, std::nullopt}};
    EXPECT_EQ(format_candidates(Shell::Bash, cs), "a:b\nplain\n");
    EXPECT_EQ(format_candidates(Shell::Zsh, cs), "a\\:b:Help\nplain\n");
    EXPECT_EQ(format_candidates(Shell::Fish, cs), "a:b\tHelp\nplain\n");
}

// What the shell would type must be typed as offered: a value with a control character or invalid
// UTF-8 is left out in every shell; a help text is for people and is scrubbed instead.
TEST(CliComplete, AnswersOfferNoControlCharacters) {
    struct Case {
        std::string value;
        std::optional<std::string> help;
        bool offered;
        std::string shown_help;  // as the answer shows it
    };
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    // In help texts a complete escape sequence vanishes, a stray control character or bad byte
    // becomes U+FFFD, a tab becomes a space, and the text ends at the first line break. So
    // `First\r\nsecond` shows as `First`. The NUL is appended as a character because a string
    // built from a literal would stop before it.
    const Case cases[] = {
        {"plain", std::nullopt, true, ""},
        {"caf\xC3\xA9", std::string("caf\xC3\xA9\tau lait"), true, "caf\xC3\xA9 au lait"},
        {"/v1/report", std::string("GET Report \x1b]8;;http://evil/\x1b\\link\x1b]8;;\x1b\\ \x1b[2Jnow"), true,
         "GET Report link now"},
        {"t-1", std::string("bell\x07 c1\xC2\x9B del\x7F bad\xFF nul") + '\0', true,
         "bell" + r + " c1" + r + " del" + r + " bad" + r + " nul" + r},
        {"first", std::string("First\r\nsecond \x1b[31m"), true, "First"},
        {"osc\x1b]52;c;SGVsbG8=\x07", std::string("h"), false, ""},
        {"csi\x1b[2J", std::nullopt, false, ""},
        {"evil\nsecond", std::nullopt, false, ""},
        {"tab\tx", std::nullopt, false, ""},
        {"c1\xC2\x9B", std::nullopt, false, ""},
        {"del\x7F", std::nullopt, false, ""},
        {"bad\xFF", std::string("h"), false, ""},
        {"cut\xE2\x82", std::nullopt, false, ""},
    };
    std::vector<Candidate> cs;
    for (const Case& c : cases) cs.push_back({c.value, c.help, std::nullopt});
    for (Shell shell : {Shell::Bash, Shell::Zsh, Shell::Fish, Shell::Elvish, Shell::Powershell}) {
        std::string want;
        for (const Case& c : cases) {
            // A refused value leaves no line at all, not even an empty one, so its help text
            // disappears with it.
            if (!c.offered) continue;
            want += c.value;
            // Zsh gets its separator only when some help is left to show, while the other shells
            // with help get the tab whenever a help text exists. No offered value holds a colon,
            // so the expected text needs no escaping here.
            if (shell == Shell::Zsh) {
                if (!c.shown_help.empty()) want += ":" + c.shown_help;
            } else if (shell != Shell::Bash && c.help) {
                want += "\t" + c.shown_help;
            }
            want += "\n";
        }
        EXPECT_EQ(format_candidates(shell, cs), want) << shell_name(shell);
    }
}

TEST(CliComplete, RegistrationScriptsQuoteTheProgramPath) {
    // The path holds a space and an apostrophe, which each shell quotes in its own way. Bash
    // closes the quotes, adds an escaped apostrophe and opens them again, Fish escapes it inside
    // the quotes, and Elvish doubles it.
    std::string path = "/opt/my dir/it's/vlx";
    EXPECT_NE(registration_script(Shell::Bash, "vlx", path).find("'/opt/my dir/it'\\''s/vlx' -- \"${words[@]}\""),
              std::string::npos);
    EXPECT_NE(registration_script(Shell::Fish, "vlx", path).find("'/opt/my dir/it\\'s/vlx' -- $words"),
              std::string::npos);
    EXPECT_NE(registration_script(Shell::Elvish, "vlx", path).find("'/opt/my dir/it''s/vlx' -- $@words"),
              std::string::npos);
    EXPECT_NE(registration_script(Shell::Zsh, "vlx", path).find("compdef _vlx_complete vlx"), std::string::npos);
}

TEST(CliComplete, ProgramPathRule) {
    // A bare name stays as it is, so the shell can look it up on its search path, and an absolute
    // path is kept too. A relative path with a slash is joined to the working directory without
    // tidying, so `./` survives. An invalid byte becomes U+FFFD.
    std::string cwd = std::filesystem::current_path().string();
    EXPECT_EQ(completer_program_path(std::nullopt), "vlx");
    EXPECT_EQ(completer_program_path("vlx"), "vlx");
    EXPECT_EQ(completer_program_path("/usr/bin/vlx"), "/usr/bin/vlx");
    EXPECT_EQ(completer_program_path("./bin/vlx"), cwd + "/./bin/vlx");
    EXPECT_EQ(completer_program_path(std::string_view("b\xff/vlx")), cwd + "/b\xEF\xBF\xBD/vlx");
}

}  // namespace
}  // namespace vlx::cli

namespace vlx {
namespace {

TEST(Base64, EncodesAndDecodesStrictly) {
    EXPECT_EQ(base64_encode(""), "");
    EXPECT_EQ(base64_encode("f"), "Zg==");
    EXPECT_EQ(base64_encode("fo"), "Zm8=");
    EXPECT_EQ(base64_encode("foo"), "Zm9v");
    // The bits 11111011 11111111 split into 62, 63 and a padded 60, which are `+`, `/` and `8`.
    // The first two are the characters that differ in the URL-safe alphabet, hence `-_8` below.
    EXPECT_EQ(base64_encode("\xfb\xff"), "+/8=");
    EXPECT_EQ(base64url_encode_nopad("\xfb\xff"), "-_8");
    EXPECT_EQ(base64url_encode_nopad("foob"), "Zm9vYg");
    struct Case {
        std::string text;
        std::optional<std::string> decoded;
    };
    // Stray bits are leftover bits that aren't zero. One byte fills the first character and two
    // bits of the second: `g` is 100000 and leaves zeros, but `h` is 100001 and leaves a one, so
    // `Zh==` is refused although a lax decoder would read it as `f`.
    std::vector<Case> cases = {
        {"", ""},
        {"Zg==", "f"},
        {"Zm8=", "fo"},
        {"Zm9vYmFy", "foobar"},
        {"+/8=", "\xfb\xff"},
        {"Zg", std::nullopt},    // padding required
        {"Zh==", std::nullopt},  // stray bits
        {"Zm9=", std::nullopt},  // stray bits
        {"Zm9v\nYmFy", std::nullopt},
        {" Zm9v", std::nullopt},
        {"Zg==Zg==", std::nullopt},  // padding inside
        {"Z===", std::nullopt},
        {"-_8=", std::nullopt},  // URL-safe alphabet refused
    };
    for (const auto& c : cases) EXPECT_EQ(base64_decode_strict(c.text), c.decoded) << c.text;
}

TEST(CompletionPayload, DecodesStrictly) {
    struct Case {
        std::string json;
        bool ok;
        std::uint8_t version;
        std::vector<std::string> args;
    };
    // The base64 around each text is valid, so a refusal comes from the JSON inside. Key order and
    // unknown keys don't matter, and a plain array of version and words is accepted too. The
    // version must be a number that fits eight bits, so 256 and -1 fail, as do repeated keys,
    // missing words and trailing text.
    std::vector<Case> cases = {
        {R"({"version":1,"args":["vlx",""]})", true, 1, {"vlx", ""}},
        {R"({"args":["vlx","wor"],"version":1})", true, 1, {"vlx", "wor"}},
        {R"({"version":1,"args":["vlx"],"extra":{"x":[1]}})", true, 1, {"vlx"}},
        {R"([1,["vlx","a"]])", true, 1, {"vlx", "a"}},
        {" {\"version\":2,\"args\":[]} \n", true, 2, {}},
        {R"({"version":"1","args":["vlx"]})", false, 0, {}},
        {R"({"version":256,"args":["vlx"]})", false, 0, {}},
        {R"({"version":-1,"args":["vlx"]})", false, 0, {}},
        {R"({"version":1,"version":1,"args":["vlx"]})", false, 0, {}},
        {R"({"version":1})", false, 0, {}},
        {R"({"version":1,"args":["vlx"]} x)", false, 0, {}},
        {R"({"version":1,"args":[1]})", false, 0, {}},
        {"", false, 0, {}},
    };
    for (const auto& c : cases) {
        auto p = completions::decode_payload(base64_encode(c.json));
        // This stops the test on a mismatch, so the fields below are read only from a payload that
        // was decoded.
        ASSERT_EQ(p.has_value(), c.ok) << c.json;
        if (!p) continue;
        EXPECT_EQ(p->version, c.version) << c.json;
        EXPECT_EQ(p->args, c.args) << c.json;
    }
    // The literal has 38 characters, which is no multiple of four, so it fails for lack of padding
    // before its content counts.
    EXPECT_FALSE(completions::decode_payload("eyJ2ZXJzaW9uIjoxLCJhcmdzIjpbInZseCJdfQ").has_value());
}

TEST(CompletionPayload, AnswerLines) {
    // An empty help text still gets its tab, unlike a missing one. Styling and the second line are
    // dropped from the help.
    std::vector<cli::Candidate> cs = {
        {"plain", std::nullopt, std::nullopt},
        {"multi", std::string("\x1b[1mFirst\x1b[0m line\r\nsecond"), std::nullopt},
        {"empty", std::string(""), std::nullopt},
    };
    EXPECT_EQ(cli::format_candidates(cli::Shell::Powershell, cs), "plain\nmulti\tFirst line\nempty\t\n");
}

TEST(CompletionPayload, PowershellScript) {
    EXPECT_EQ(completions::quote_powershell_literal("it's"), "'it''s'");
    EXPECT_EQ(completions::quote_powershell_literal(""), "''");
    std::string s = completions::powershell_registration("vlx", "C:/my dir/it's/vlx");
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // script begins with this text.
    EXPECT_EQ(s.rfind("\nRegister-ArgumentCompleter -Native -CommandName 'vlx' -ScriptBlock {\n    param(", 0), 0u);
    EXPECT_NE(s.find("        $results = & 'C:/my dir/it''s/vlx' 2>$null\n"), std::string::npos);
    EXPECT_NE(s.find("        \"VLX_COMPLETE_PAYLOAD\",\n"), std::string::npos);
    EXPECT_NE(s.find("        $env:VLX_COMPLETE_PAYLOAD = $payload\n"), std::string::npos);
    EXPECT_NE(s.find("            Remove-Item Env:\\VLX_COMPLETE_PAYLOAD -ErrorAction SilentlyContinue\n"),
              std::string::npos);
    EXPECT_EQ(s.find('%'), std::string::npos);
    EXPECT_EQ(s.substr(s.size() - 3), "\n}\n");
}

TEST(CompletionPayload, RawWordsStore) {
    {
        // The given words replace the stored ones only while the scope object lives. Once the
        // inner block ends, the lookup falls back to the process's own command line.
        completions::RawWordsScope scope({"vlx", "api", "--env", "dev"});
        EXPECT_EQ(completions::raw_completion_words(), (std::vector<std::string>{"vlx", "api", "--env", "dev"}));
    }
    // The test binary was started without "--".
    EXPECT_EQ(completions::raw_completion_words(), std::vector<std::string>{});
}

}  // namespace
}  // namespace vlx
