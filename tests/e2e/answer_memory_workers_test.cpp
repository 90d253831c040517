// The memory rows of the custom-block sample, which reads a data source's pages through the public
// API and writes them into the converter's input: the bulk in a member it does not read, in the
// pages it writes, and at each position of the query page's declaration.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "e2e/answer_memory_rows.h"
#include "e2e/command_tables.h"
#include "e2e/public_commands.h"
#include "json/json.h"
#include "records/data_sources.h"

namespace vlx::test {
namespace {

const std::map<std::string, ShapedCommand>& commands() {
    static const std::map<std::string, ShapedCommand> all = [] {
        ShapedCommand sample = public_commands().at("workers customblocks sample");
        sample.good = R"({"results":[{"id":"r1"}],"has_more":false})";
        sample.answer = &json::ops<DataSourceQueryPage>;
        return std::map<std::string, ShapedCommand>{{"workers customblocks sample", sample}};
    }();
    return all;
}

std::vector<MemoryRow> memory_rows() {
    const std::string key = "workers customblocks sample";
    std::vector<MemoryRow> out = unused_member_rows(key, commands().at(key));
    // Every element of the bulk a page it writes.
    for (Shape shape : {Shape::Objects, Shape::Deep, Shape::Strings})
        out.push_back(bulk_row(key, "the pages", shape,
                               [](const std::string& b) { return R"({"results":)" + b + R"(,"has_more":false})"; }));
    return with_position_rows(std::move(out), commands());
}

const TableRows kMemoryRows(CommandTable::AnswerMemory, [] { return memory_lines(commands(), memory_rows()); });

TEST(AnswerMemoryCustomBlockSample, ReadingAnAnswerCostsAtMostFourTimesItsSizeOverItsGoodAnswer) {
    expect_memory_within_bound(commands(), memory_rows(), prepare_public_home,
                               [](ShapedRuns& runs, const ShapedCommand& command, Reply answer) {
                                   return add_public_run(runs, command, answer.body);
                               });
}

}  // namespace
}  // namespace vlx::test
