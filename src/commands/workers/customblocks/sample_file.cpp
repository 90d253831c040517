/*
 * Brings a converted sample into the local file. write_sample_file loads what is there, lets
 * plan_sample_write decide, writes the document that the plan carries and words its report by the
 * kind of plan. A plan without changes ends the run before a directory or file is touched. Success
 * is reported only after the write has returned without error.
 */
#include "commands/workers/customblocks/sample_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <utility>

#include "config/paths.h"
#include "json/json.h"
#include "output.h"
#include "status.h"
#include "util/atomic_file.h"
#include "util/descriptor_paths.h"
#include "util/display_text.h"
#include "util/file_read.h"
#include "util/overloaded.h"
#include "util/unique_fd.h"

namespace vlx::workers::customblocks {

namespace fs = std::filesystem;

namespace {

// Regular files (and missing ones) are replaced atomically; a device, a pipe,
// a directory (which then fails) or a path that leads into /proc, such as
// /dev/stdout, is written in place.
bool writes_in_place(const fs::path& path) {
    struct stat st {};
    // stat follows links, so a link to a regular file is still replaced atomically while a link to
    // a device is written in place. A missing path fails here and is judged by the next test
    // alone.
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return true;
    // A separate test is needed because standard output redirected to a file looks like a regular
    // file through /proc, where no replacement file could be put beside it.
    return leads_into_proc(path);
}

Status write_document(const fs::path& path, const std::string& bytes) {
    if (writes_in_place(path)) {
        UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        // errno is read straight after a failed open, before another call can change it.
        int err = fd.valid() ? write_fd_all(fd.get(), bytes) : errno;
        // The first error wins: a close error counts only if the write went well. It is still
        // checked, because some file systems report a failed write only at close.
        if (int closed = fd.close(); err == 0) err = closed;
        if (err != 0) return CliError::io("Failed to write " + display_path(path), os_error_cause(err));
        return {};
    }
    AtomicWriteOptions options;
    options.keep_existing_mode = true;
    // A new file gets the permissions that an ordinary create would give it under the umask.
    options.umask_mode_for_new = true;
    OsStatus status = write_file_atomically(path, bytes, options);
    if (!status) return CliError::io("Failed to write " + display_path(path), status.cause());
    return {};
}

}  // namespace

Result<std::optional<nlohmann::json>> load_sample_file(const fs::path& path, bool overwrite) {
    using Loaded = std::optional<nlohmann::json>;
    struct stat st {};
    // Not read at all, since reading a pipe or terminal could block. It counts as no document, so
    // --row-only is refused for such a target: there is no schema to append to.
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return Loaded();
    std::string bytes;
    if (int err = read_file_bytes(path, bytes); err != 0) {
        // Only a missing file means no document. Other failures, such as denied permission, are
        // errors even with `overwrite`, which forgives bad content and not a failed read.
        if (err == ENOENT) return Loaded();
        return CliError::io("Failed to read " + display_path(path), os_error_cause(err));
    }

    return read_sample_document(bytes, display_path(path), overwrite);
}

Status write_sample_file(const fs::path& path, const nlohmann::json& sample, bool row_only, bool overwrite) {
    SampleWritePlan plan;
    {
        VLX_TRY_ASSIGN(std::optional<nlohmann::json> existing, load_sample_file(path, overwrite));
        VLX_TRY_ASSIGN(plan, plan_sample_write(existing, sample, row_only, overwrite));
    }
    if (std::holds_alternative<sample_plan::Unchanged>(plan)) {
        print_success(safe_display_text(display_path(path)) + " already matches the sample; nothing to write.");
        return {};
    }
    // Every plan but Unchanged (handled above) carries the document to write.
    const nlohmann::json& document = std::visit(Overloaded{
                                                    [](const sample_plan::Unchanged&) -> const nlohmann::json& {
                                                        // The visitor must return a reference for every
                                                        // alternative; being static, this one would outlive
                                                        // the call.
                                                        static const nlohmann::json none;
                                                        return none;
                                                    },
                                                    [](const auto& p) -> const nlohmann::json& { return p.document; },
                                                },
                                                plan);
    const std::string bytes = json::write_value(document, json::Layout::Pretty) + "\n";

    // A bare file name such as "out.json" has an empty parent and needs no directory. Directories
    // that already exist are no error.
    if (fs::path parent = path.parent_path(); !parent.empty()) {
        std::error_code ec;
        fs::create_directories(parent, ec);
        if (ec) return CliError::io("Failed to create " + display_path(parent), os_error_cause(ec.value()));
    }
    VLX_TRY(write_document(path, bytes));

    const std::string where = safe_display_text(display_path(path));
    if (auto* p = std::get_if<sample_plan::Write>(&plan)) {
        print_success("Wrote " + where + " (" + std::to_string(p->rows) + " row(s)).");
    } else if (auto* p = std::get_if<sample_plan::Append>(&plan)) {
        // Skipped rows are reported apart from the appended ones, so the two counts together
        // account for the sampled rows.
        if (p->skipped > 0) {
            print_warning("Skipped " + std::to_string(p->skipped) + " row(s) already present in " + where +
                          " (same id).");
        }
        print_success("Appended " + std::to_string(p->appended) + " row(s) to " + where + ".");
    } else if (auto* p = std::get_if<sample_plan::Overwrite>(&plan)) {
        print_success("Overwrote " + where + " (" + std::to_string(p->rows) + " row(s)).");
    } else if (auto* p = std::get_if<sample_plan::ReplaceRows>(&plan)) {
        // A warning and not a plain success, because rows that were in the file are gone.
        print_warning("Replaced the rows in " + where + "; the existing schema was kept.");
        print_success("Wrote " + std::to_string(p->rows) + " row(s) to " + where + ".");
    }
    return {};
}

}  // namespace vlx::workers::customblocks
