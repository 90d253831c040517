/*
 * Translates enum values to their command-line words and wire names, and typed words back to
 * values. Both directions read the constant arrays in the header: find looks up a value for word
 * and wire_name, and parser_of turns the same array into parser choices. A row added to an array
 * therefore reaches each of them.
 */
#include "commands/kelt/value_sets.h"

#include <vector>

namespace vlx::kelt {

namespace {

template <class E, std::size_t N>
const Named<E>& find(const std::array<Named<E>, N>& set, E value) {
    // A value without a row falls through to the first entry instead of failing, so an enum member
    // added without its row would print as that entry. The arrays have static storage, so the
    // returned reference and its views stay valid.
    for (const auto& named : set)
        if (named.value == value) return named;
    return set.front();
}

template <class E, std::size_t N>
cli::ValueParser<E> parser_of(const std::array<Named<E>, N>& set) {
    std::vector<cli::Choice<E>> choices;
    choices.reserve(N);
    // Array order is kept, which sets the order of the words in a refusal.
    for (const auto& named : set) choices.push_back({std::string(named.word), named.value});
    return cli::one_of(std::move(choices));
}

}  // namespace

std::string_view word(CatalogKind value) { return find(CATALOG_KINDS, value).word; }
std::string_view word(JobStatus value) { return find(JOB_STATUSES, value).word; }
std::string_view word(JobKind value) { return find(JOB_KINDS, value).word; }
std::string_view word(ColumnType value) { return find(COLUMN_TYPES, value).word; }
std::string_view word(ColumnMutability value) { return find(COLUMN_MUTABILITIES, value).word; }
std::string_view word(InputFormat value) { return find(INPUT_FORMATS, value).word; }

// Use these for requests, not word: MultiSelect is "multi_select" here but "multi-select" there.
std::string_view wire_name(CatalogKind value) { return find(CATALOG_KINDS, value).wire; }
std::string_view wire_name(JobStatus value) { return find(JOB_STATUSES, value).wire; }
std::string_view wire_name(JobKind value) { return find(JOB_KINDS, value).wire; }
std::string_view wire_name(ColumnType value) { return find(COLUMN_TYPES, value).wire; }
std::string_view wire_name(ColumnMutability value) { return find(COLUMN_MUTABILITIES, value).wire; }

cli::ValueParser<CatalogKind> catalog_kind_parser() { return parser_of(CATALOG_KINDS); }
cli::ValueParser<JobStatus> job_status_parser() { return parser_of(JOB_STATUSES); }
cli::ValueParser<JobKind> job_kind_parser() { return parser_of(JOB_KINDS); }
cli::ValueParser<ColumnType> column_type_parser() { return parser_of(COLUMN_TYPES); }
cli::ValueParser<ColumnMutability> column_mutability_parser() { return parser_of(COLUMN_MUTABILITIES); }
cli::ValueParser<InputFormat> input_format_parser() { return parser_of(INPUT_FORMATS); }

}  // namespace vlx::kelt
