/*
 * Picks the writer by where standard output goes; the exact branch passes the view on uncopied
 * here.
 */
#include "commands/shared/printing/document_output.h"

namespace vlx::shared::printing {

Status write_document(StdoutLock& out, std::string_view text) {
    if (is_terminal(StdStream::Out)) return out.write_all(HumanText(text));
    return out.write_exact(Exact::Document, text);
}

}  // namespace vlx::shared::printing
