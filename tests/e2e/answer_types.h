// The records the commands read the internal API's answers into, for the memory table's rows
// generated from their declarations (answer_memory_rows.h).
#pragma once

#include <map>
#include <string>

#include "e2e/shaped_runs.h"

namespace vlx::test {

using AnswerType = const json::TypeOps& (*)();

// The record the answer of `operation` ("workersListWorkers") is read into, by every command that
// reads it into one record; null for an operation read into one of several (the capabilities, a
// run of a capability, the build streams), which each command names itself.
AnswerType operation_answer(const std::string& operation);

// The same for a shaped route "POST /api/v3/<operation>"; null for a route of another API.
AnswerType route_answer(const std::string& route);

// `commands` with the type of each one's answer: the one of its key in `own`, else that of its
// shaped route.
std::map<std::string, ShapedCommand> with_answer_types(std::map<std::string, ShapedCommand> commands,
                                                       const std::map<std::string, AnswerType>& own = {});

}  // namespace vlx::test
