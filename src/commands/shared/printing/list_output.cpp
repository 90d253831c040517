/*
 * Writes listings in pieces under one output lock: plain lines gather in a buffer, while table
 * rows go out as the table hands them over.
 */
#include "commands/shared/printing/list_output.h"

namespace vlx::shared::printing {

Status write_plain_lines(std::size_t count, const std::function<Status(std::string&, std::size_t)>& line) {
    constexpr std::size_t kPiece = 64 * 1024;
    StdoutLock out;
    std::string buffer;
    for (std::size_t i = 0; i < count; ++i) {
        // The callback must append, as the buffer may hold earlier lines; if it fails, those stay
        // unwritten.
        VLX_TRY(line(buffer, i));
        if (buffer.size() >= kPiece) {
            VLX_TRY(out.write_exact(Exact::PlainLines, buffer));
            buffer.clear();
        }
    }
    if (!buffer.empty()) return out.write_exact(Exact::PlainLines, buffer);
    return {};
}

Status write_table_rows(TextTable table, std::size_t count, const TextTable::RowSource& row) {
    StdoutLock out;
    return table.write_rows_to(count, row, [&out](std::string_view piece) { return out.write_all(piece); });
}

}  // namespace vlx::shared::printing
