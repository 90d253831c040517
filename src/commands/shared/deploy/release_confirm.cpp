/*
 * Warns that a deploy may release linked databases, lists them and asks whether to continue. The
 * warning, the explanation and the list are printed inside the callback given to
 * ask_or_require_yes, so they appear when that callback runs and not with the refusal. The answer
 * is passed back as the result.
 */
#include "commands/shared/deploy/release_confirm.h"

#include <algorithm>
#include <string>
#include <utility>

#include "commands/shared/confirm/confirm.h"
#include "output.h"
#include "status.h"
#include "util/display_text.h"

namespace vlx::shared::deploy {

Result<bool> confirm_release_linked_databases(const std::vector<DatabaseLink>& links, std::string_view worker_id,
                                              DeployKind kind) {
    std::string word(kind_word(kind));
    CliError refusal = CliError::other("Deploying this " + word + " with linked databases requires confirmation.",
                                       "Use --yes to deploy without confirmation in a non-interactive environment.");
    return shared::confirm::ask_or_require_yes(false, is_interactive(), std::move(refusal), [&]() -> Result<bool> {
        print_warning("This deploy may release linked databases.");
        StyledStream err = styled_stderr();
        (void)err.write_all("  " +
                            styled(Style::Dim,
                                   "If this update stops declaring a linked database, Vellix releases it from\n"
                                   "  sync control. Its data stays in place, its columns unlock, and you can\n"
                                   "  attach it again later.") +
                            "\n");
        std::vector<std::string> urls;
        // Several links may share one database, so the URLs are reduced to distinct ones.
        // std::unique drops just adjacent repeats, hence the sort first: b, a, b becomes a, b, b
        // and then a, b. An empty `links` is not special-cased: the heading would stand alone.
        for (const DatabaseLink& l : links) urls.push_back(l.url);
        std::sort(urls.begin(), urls.end());
        urls.erase(std::unique(urls.begin(), urls.end()), urls.end());
        HumanText text = "  Linked databases:\n";
        for (const std::string& url : urls) text += "    " + link(url) + "\n";
        (void)err.write_all(text);
        return shared::confirm::ask_on_terminal("Continue deploying " + word + " " + safe_display_text(worker_id) +
                                                "?");
    });
}

}  // namespace vlx::shared::deploy
