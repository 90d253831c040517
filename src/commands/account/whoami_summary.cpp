/*
 * Reduces the reply about the current user to a flat summary and renders it as labelled lines for
 * people or as one tab-separated record for scripts. Empty texts become absent while the summary
 * is built, so both renderers only need to test for presence. They then differ on absent values:
 * the human form drops the line, while the plain form keeps an empty column.
 */
#include "commands/account/whoami_summary.h"

#include "output.h"
#include "util/display_text.h"

namespace vlx::account {

namespace {

// A text of the reply, when it is not empty.
std::optional<std::string> non_empty(const std::optional<std::string>& text) {
    // Treating an empty text as missing lets the fallbacks below, such as the one for the email,
    // work for both cases.
    if (!text || text->empty()) return std::nullopt;
    return text;
}

std::string one_line(const std::string& value) {
    std::string out = value;
    for (char& c : out) {
        // A tab inside a value would add a column and a line break would split the record. A name
        // of "Ann", tab, "Lee" comes out as "Ann Lee".
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    }
    return out;
}

}  // namespace

WhoamiSummary build_whoami_summary(const CurrentUser& reply) {
    WhoamiSummary s;
    s.id = non_empty(reply.id);
    s.name = non_empty(reply.name);
    s.type = non_empty(reply.type);
    s.email = non_empty(reply.person.email);
    // A reply with no email of its own falls back to that of the user who owns the bot.
    if (!s.email) s.email = non_empty(reply.bot.owner.user.person.email);
    s.workspace_id = non_empty(reply.bot.workspace_id);
    s.workspace_name = non_empty(reply.bot.workspace_name);

    auto owner_type = non_empty(reply.bot.owner.type);
    // An absent owner type equals neither text and fails the last test as well, so all three owner
    // fields then stay absent.
    if (owner_type == "user") {
        s.owner_id = non_empty(reply.bot.owner.user.id);
        s.owner_name = non_empty(reply.bot.owner.user.name);
        s.owner_type = non_empty(reply.bot.owner.user.type);
        if (!s.owner_type) s.owner_type = "user";
    } else if (owner_type == "workspace") {
        // Copied from the summary, so the workspace fields must already be filled in above.
        s.owner_id = s.workspace_id;
        s.owner_name = s.workspace_name;
        s.owner_type = "workspace";
    } else if (owner_type) {
        // Another owner type is still shown, but without an ID or name.
        s.owner_type = owner_type;
    }
    return s;
}

Status check_whoami_summary(const WhoamiSummary& summary) {
    if (summary.id || summary.name || summary.type) return {};
    return CliError::api_with_hint("Unexpected /v1/users/me response.",
                                   "Run `vlx whoami --json` to inspect the raw response.");
}

std::string format_whoami_human(const WhoamiSummary& s) {
    std::string out;
    auto line = [&out](std::string_view label, const std::optional<std::string>& value) {
        if (!value) return;
        out += label;
        // "Name" gets 8 spaces to reach 12, then the separating space. The size test keeps the
        // unsigned subtraction from wrapping around for a label longer than 12.
        out.append(label.size() < 12 ? 12 - label.size() : 0, ' ');
        out += ' ';
        // Shown on a terminal: nothing the service sent may move the cursor
        // or start an escape sequence.
        out += safe_display_text(*value);
        out += '\n';
    };
    std::optional<std::string> workspace;
    // With both parts the line reads like "Acme (w1)"; with one it shows that part alone, and with
    // neither it is left out.
    if (s.workspace_name && s.workspace_id) {
        workspace = *s.workspace_name + " (" + *s.workspace_id + ")";
    } else {
        workspace = s.workspace_name ? s.workspace_name : s.workspace_id;
    }
    line("Name", s.name);
    line("ID", s.id);
    line("Type", s.type);
    line("Email", s.email);
    line("Workspace", workspace);
    line("Owner Name", s.owner_name);
    line("Owner ID", s.owner_id);
    line("Owner Type", s.owner_type);
    return out;
}

std::string format_whoami_plain(const WhoamiSummary& s) {
    // Scripts read these by position, so reordering or inserting a field changes the meaning of
    // the columns after it.
    const std::optional<std::string>* fields[] = {&s.id,       &s.name,         &s.type,
                                                  &s.email,    &s.workspace_id, &s.workspace_name,
                                                  &s.owner_id, &s.owner_name,   &s.owner_type};
    std::string out;
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        // The tab is written even when the value is absent, so a record has eight tabs whatever
        // the reply contained.
        if (i > 0) out += '\t';
        if (*fields[i]) out += one_line(**fields[i]);
    }
    out += '\n';
    return out;
}

Status print_whoami_human(const WhoamiSummary& summary) { return write_stdout(format_whoami_human(summary)); }

Status print_whoami_plain(const WhoamiSummary& summary) {
    return write_stdout_exact(Exact::PlainLines, format_whoami_plain(summary));
}

}  // namespace vlx::account
