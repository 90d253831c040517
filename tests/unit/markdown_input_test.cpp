// The editor that Markdown input is written in: VISUAL, else EDITOR, else vi.
#include <gtest/gtest.h>

#include "commands/pages/markdown_input.h"
#include "scoped_env.h"

namespace vlx {
using namespace pages;
namespace {

TEST(EditorCommand, VisualThenEditorThenVi) {
    test::ScopedEnv env;
    env.unset("VISUAL").unset("EDITOR");
    EXPECT_EQ(editor_command(), "vi");
    env.set("EDITOR", "nano");
    EXPECT_EQ(editor_command(), "nano");
    env.set("VISUAL", "");
    EXPECT_EQ(editor_command(), "");
}

}  // namespace
}  // namespace vlx
