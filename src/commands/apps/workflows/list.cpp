#include "commands/apps/workflows/list.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "commands/apps/workflows/common.h"
#include "commands/shared/completion/completion_cache.h"
#include "commands/shared/printing/list_output.h"
#include "json/raw_value.h"
#include "output.h"
#include "records/capabilities.h"
#include "status.h"
#include "util/ascii.h"
#include "util/display_text.h"
#include "util/text_table.h"

namespace vlx::apps::workflows {

VLX_JSON_RECORD(WorkflowListItem) {
    using R = WorkflowListItem;
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<R>("WorkflowListItem", json::field("key", &R::key),
                                          json::field("paused", &R::paused), json::flatten(&R::workflow));
    return d;
    // clang-format on
}

VLX_JSON_RECORD(WorkflowDetailOutput) {
    using R = WorkflowDetailOutput;
    static const auto d =
        json::record<R>("WorkflowDetailOutput", json::field("key", &R::key), json::flatten(&R::workflow));
    return d;
}

VLX_JSON_RECORD(WorkflowPausedOutput) {
    using R = WorkflowPausedOutput;
    static const auto d =
        json::record<R>("WorkflowPausedOutput", json::field("key", &R::key), json::field("paused", &R::paused));
    return d;
}

// What the output for people reads of a JSON Schema node, read as an answer is: a value that is
// no object has no members, the last of repeated keys stands and each member counts only with
// its JSON type; the rest of the schema is passed over unread.
struct SchemaNode {
    std::optional<json::RawList<json::RawValue>> enum_values;
    std::optional<json::RawValue> type;
    std::optional<json::RawValue> items;
    std::optional<std::string> description;
};

// The members of a manual input schema that its fields come from.
struct ManualInputSchema {
    std::optional<json::RawList<json::RawValue>> required;
    std::optional<json::RawMap<json::RawValue>> properties;
};

// Record descriptors keep one field per line.
// clang-format off
VLX_JSON_RECORD(SchemaNode) {
    using R = SchemaNode;
    static const auto d = json::record<R>("SchemaNode",
        json::field("enum", &R::enum_values).defaulted().lenient(),
        json::field("type", &R::type).defaulted(),
        json::field("items", &R::items).defaulted(),
        json::field("description", &R::description).defaulted().lenient());
    return d;
}

VLX_JSON_RECORD(ManualInputSchema) {
    using R = ManualInputSchema;
    static const auto d = json::record<R>("ManualInputSchema",
        json::field("required", &R::required).defaulted().lenient(),
        json::field("properties", &R::properties).defaulted().lenient());
    return d;
}
// clang-format on

namespace {

std::string join(const std::vector<std::string>& items, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += separator;
        out += items[i];
    }
    return out;
}

// The trigger types joined, each decoded in turn; each was read as a string, so each decodes.
std::string join(const json::RawList<std::string>& items, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += separator;
        if (Result<std::string> item = items.at(i)) out += item.value();
    }
    return out;
}

std::string_view yes_no(bool value) { return value ? "yes" : "no"; }
std::string_view true_false(bool value) { return value ? "true" : "false"; }

// A node of the schema; one that cannot be read says nothing.
SchemaNode read_schema_node(const json::RawValue& node) {
    Result<SchemaNode> read = json::deserialize<SchemaNode>(node.compact(), json::Reading::Answer);
    return read ? std::move(read.value()) : SchemaNode{};
}

// The strings of a list, in order; its other values are passed over.
std::vector<std::string> list_strings(const json::RawList<json::RawValue>& list) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        Result<json::RawValue> value = list.at(i);
        if (!value) continue;
        if (std::optional<std::string> text = value.value().string()) out.push_back(std::move(*text));
    }
    return out;
}

std::string type_label(const SchemaNode& node) {
    if (node.enum_values) {
        std::string out;
        for (std::size_t i = 0; i < node.enum_values->size(); ++i) {
            if (i > 0) out += '|';
            // A value as one piece of the label: a string's content, anything else compact.
            Result<json::RawValue> value = node.enum_values->at(i);
            std::optional<std::string> text = value ? value.value().string() : std::nullopt;
            out += text ? *text : std::string(node.enum_values->compact(i));
        }
        return out;
    }
    if (!node.type) return "any";
    if (std::optional<std::string> name = node.type->string()) {
        if (*name != "array") return *name;
        return (node.items ? json_schema_type_label(*node.items) : std::string("any")) + "[]";
    }
    if (node.type->compact().front() == '[') {
        Result<json::RawList<json::RawValue>> types =
            json::deserialize<json::RawList<json::RawValue>>(node.type->compact());
        if (types) return join(list_strings(types.value()), "|");
    }
    return "any";
}

struct ManualInputField {
    std::string name;
    std::string type;
    std::string description;
    bool required = false;
};

std::vector<ManualInputField> manual_input_fields(const json::RawValue& schema) {
    std::vector<ManualInputField> fields;
    Result<ManualInputSchema> read = json::deserialize<ManualInputSchema>(schema.compact(), json::Reading::Answer);
    if (!read || !read.value().properties) return fields;
    // The required names sorted, so that each field's look-up is a binary search.
    std::vector<std::string> required;
    if (read.value().required) required = list_strings(*read.value().required);
    std::sort(required.begin(), required.end());
    // The entries stand in byte order of their names, so the rows come out sorted.
    const json::RawMap<json::RawValue>& properties = *read.value().properties;
    for (std::size_t i = 0; i < properties.size(); ++i) {
        std::string name = properties.key(i);
        Result<json::RawValue> property = properties.at(i);
        SchemaNode node = property ? read_schema_node(property.value()) : SchemaNode{};
        bool is_required = std::binary_search(required.begin(), required.end(), name);
        fields.push_back({std::move(name), type_label(node), node.description.value_or(""), is_required});
    }
    return fields;
}

void strip_trailing_blanks(std::string& text) {
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out += trim_ascii_end(std::string_view(text.data() + start, end - start));
        if (end < text.size()) out += '\n';
        start = end + 1;
    }
    text = std::move(out);
}

// What the rows for people and the completion cache read of a capability, which was read whole as
// a capability before: its key and its workflow's summary. The members stand where a capability's
// do, for its array form; those no row shows (the state, the connections, the URLs and the
// configuration) are each kept as one text, not read element by element.
struct WorkflowRowSummary {
    bool disabled = false;
    std::string name;
    std::string description;
    json::RawList<std::string> trigger_types;
    std::optional<json::RawValue> manual_input_schema;
    std::optional<json::RawValue> connections;
};
struct WorkflowRowCapability {
    std::string tag;
    std::string key;
    std::optional<json::RawValue> state;
    std::optional<WorkflowRowSummary> workflow_data;
    std::optional<json::RawValue> webhook_urls;
    std::optional<json::RawValue> config;
};

// Record descriptors keep one field per line.
// clang-format off
VLX_JSON_RECORD(WorkflowRowSummary) {
    using R = WorkflowRowSummary;
    static const auto d = json::record<R>("WorkflowCapabilitySummary",
        json::field("disabled", &R::disabled).defaulted(),
        json::field("name", &R::name),
        json::field("description", &R::description),
        json::field("triggerTypes", &R::trigger_types),
        json::field("manualInputSchema", &R::manual_input_schema).defaulted(),
        json::field("connections", &R::connections).defaulted());
    return d;
}

VLX_JSON_RECORD(WorkflowRowCapability) {
    using R = WorkflowRowCapability;
    static const auto d = json::record<R>("Capability",
        json::field("_tag", &R::tag),
        json::field("key", &R::key),
        json::field("state", &R::state).defaulted(),
        json::field("workflowData", &R::workflow_data).defaulted(),
        json::field("webhookUrls", &R::webhook_urls).defaulted(),
        json::field("config", &R::config).defaulted());
    return d;
}
// clang-format on

// The workflows of the app's worker, in the service's order: its capabilities kept as the text they
// came as, and which of them carry workflow data. One capability at a time is decoded.
class Workflows {
public:
    std::size_t size() const { return workflows_.size(); }
    bool empty() const { return workflows_.empty(); }
    Result<WorkflowListItem> at(std::size_t i) const {
        VLX_TRY_ASSIGN(Capability capability, listed_.capabilities.at(workflows_[i]));
        const bool paused = capability.workflow_data->disabled;
        return WorkflowListItem{std::move(capability.key), paused, std::move(*capability.workflow_data)};
    }
    // Workflow i as a row for people shows it: without its connections.
    Result<WorkflowListItem> row_at(std::size_t i) const {
        VLX_TRY_ASSIGN(WorkflowRowCapability capability, row_capability(workflows_[i]));
        WorkflowRowSummary& row = *capability.workflow_data;
        WorkflowCapabilitySummary summary;
        summary.disabled = row.disabled;
        summary.name = std::move(row.name);
        summary.description = std::move(row.description);
        summary.trigger_types = std::move(row.trigger_types);
        summary.manual_input_schema = std::move(row.manual_input_schema);
        return WorkflowListItem{std::move(capability.key), summary.disabled, std::move(summary)};
    }

    static Result<Workflows> fetch(AppWorkerClient& app, const CommandContext& ctx) {
        Workflows out;
        VLX_TRY_ASSIGN(out.listed_, app.client.list_capabilities_as_sent(app.worker_id));
        std::vector<std::string> keys;
        std::vector<std::string> manual_keys;
        for (std::size_t i = 0; i < out.listed_.capabilities.size(); ++i) {
            VLX_TRY_ASSIGN(WorkflowRowCapability capability, out.row_capability(i));
            if (!capability.workflow_data) continue;
            out.workflows_.push_back(static_cast<std::uint32_t>(i));
            if (capability.workflow_data->manual_input_schema) manual_keys.push_back(capability.key);
            keys.push_back(std::move(capability.key));
        }
        // Completion learns the keys whatever is printed next.
        shared::completion::record_workflow_keys(ctx.environment, app.worker_id, std::move(keys),
                                                 std::move(manual_keys));
        return out;
    }

private:
    Result<WorkflowRowCapability> row_capability(std::size_t i) const {
        return listed_.capabilities.part_at<WorkflowRowCapability>(i);
    }

    SentCapabilityList listed_;
    std::vector<std::uint32_t> workflows_;  // the capabilities with workflow data, by index
};

}  // namespace

std::string json_schema_type_label(const json::RawValue& node) { return type_label(read_schema_node(node)); }

TextTable workflows_table() { return TextTable({"KEY", "NAME", "MANUAL", "PAUSED", "TRIGGERS"}); }

std::vector<std::string> workflow_row(const WorkflowListItem& item) {
    return {item.key, item.workflow.name, std::string(yes_no(item.workflow.manual_input_schema.has_value())),
            std::string(yes_no(item.paused)), join(item.workflow.trigger_types, ", ")};
}

std::string format_workflow_detail(const WorkflowDetailOutput& detail) {
    const WorkflowCapabilitySummary& workflow = detail.workflow;
    std::string out;
    auto line = [&](std::string_view label, std::string_view value) {
        out += label;
        out += safe_display_text(value);
        out += '\n';
    };
    line("Key          ", detail.key);
    line("Name         ", workflow.name);
    line("Description  ", workflow.description.empty() ? std::string_view("-") : workflow.description);
    line("Triggers     ", join(workflow.trigger_types, ", "));
    if (!workflow.manual_input_schema) {
        out += "Manual input not manually triggerable\n";
        return out;
    }
    std::vector<ManualInputField> fields = manual_input_fields(*workflow.manual_input_schema);
    if (fields.empty()) {
        out += "Manual input none\n";
        return out;
    }
    TextTable table({"FIELD", "TYPE", "REQUIRED", "DESCRIPTION"});
    for (ManualInputField& field : fields) {
        table.add_row({std::move(field.name), std::move(field.type), std::string(yes_no(field.required)),
                       std::move(field.description)});
    }
    std::string rows = table.render();
    strip_trailing_blanks(rows);
    out += "\nMANUAL INPUT\n";
    out += rows;
    return out;
}

Status run_list(const ListArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(AppWorkerClient app, app_worker_client(args.worker_id, ctx));
    VLX_TRY_ASSIGN(Workflows items, Workflows::fetch(app, ctx));
    OutputMode mode = args.output.mode();
    if (mode == OutputMode::Json) {
        StdoutLock out;
        return write_json_elements(
            out, items.size(), [&items](std::size_t i) { return items.at(i); }, "Failed to serialize workflows");
    }
    if (mode == OutputMode::Plain) {
        return shared::printing::write_plain_lines(items.size(), [&items](std::string& out, std::size_t i) -> Status {
            VLX_TRY_ASSIGN(WorkflowListItem item, items.row_at(i));
            append_plain_line(out,
                              {item.key, item.workflow.name, join(item.workflow.trigger_types, ","),
                               true_false(item.workflow.manual_input_schema.has_value()), true_false(item.paused)});
            return {};
        });
    }
    if (items.empty()) {
        write_stderr("No workflows found for this app.\n");
        return {};
    }
    return shared::printing::write_table_rows(workflows_table(), items.size(),
                                              [&items](std::size_t i) -> Result<std::vector<std::string>> {
                                                  VLX_TRY_ASSIGN(WorkflowListItem item, items.row_at(i));
                                                  return workflow_row(item);
                                              });
}

Status run_get(const GetArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(AppWorkerClient app, app_worker_client(args.worker_id, ctx));
    VLX_TRY_ASSIGN(Workflows items, Workflows::fetch(app, ctx));
    std::optional<WorkflowListItem> found;
    for (std::size_t i = 0; i < items.size() && !found; ++i) {
        VLX_TRY_ASSIGN(WorkflowListItem item, items.at(i));
        if (item.key == args.workflow_key) found = std::move(item);
    }
    if (!found) {
        return CliError::usage("No workflow '" + safe_display_text(args.workflow_key) + "' found for this app.")
            .with_hint("Run `vlx apps workflows list` to see deployed workflow keys.");
    }
    WorkflowDetailOutput detail{std::move(found->key), std::move(found->workflow)};
    switch (args.output.mode()) {
        case OutputMode::Json: return print_json(detail, "Failed to serialize workflow");
        case OutputMode::Plain: {
            std::string out;
            append_plain_line(out, {detail.key, detail.workflow.name, join(detail.workflow.trigger_types, ","),
                                    true_false(detail.workflow.manual_input_schema.has_value())});
            return write_stdout_exact(Exact::PlainLines, out);
        }
        case OutputMode::Human: break;
    }
    return write_stdout(format_workflow_detail(detail));
}

namespace {

// `pause` with `paused` true, `resume` with false.
Status run_set_paused(const PauseArgs& args, bool paused, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(AppWorkerClient app, app_worker_client(args.worker_id, ctx));
    VLX_TRY(app.client.update_capability_disabled(app.worker_id, args.workflow_key, "workflow", paused));
    switch (args.output.mode()) {
        case OutputMode::Json:
            return print_json(WorkflowPausedOutput{args.workflow_key, paused},
                              "Failed to serialize workflow pause state");
        case OutputMode::Plain: return write_stdout_exact(Exact::PlainLines, args.workflow_key + "\n");
        case OutputMode::Human: break;
    }
    print_success((paused ? "Paused workflow '" : "Resumed workflow '") + HumanText::one_line(args.workflow_key) + "'");
    return {};
}

}  // namespace

Status run_pause(const PauseArgs& args, const CommandContext& ctx) { return run_set_paused(args, true, ctx); }

Status run_resume(const ResumeArgs& args, const CommandContext& ctx) { return run_set_paused(args.args, false, ctx); }

}  // namespace vlx::apps::workflows
