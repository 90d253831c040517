// The outcome of a check or parse that either succeeds with a value or fails
// with a short message that tells why.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <variant>

namespace vlx {

// A value, or the message why there is none. A value converts implicitly; a
// failure is made with `failure`, so a `ValueOrMessage<std::string>` is never
// ambiguous.
template <class T>
class ValueOrMessage {
public:
    ValueOrMessage(T value) : data_(std::in_place_index<0>, std::move(value)) {}
    static ValueOrMessage failure(std::string message) {
        return ValueOrMessage(std::in_place_index<1>, std::move(message));
    }

    bool ok() const { return data_.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T& value() const& { return std::get<0>(data_); }
    T&& value() && { return std::get<0>(std::move(data_)); }
    const std::string& message() const { return std::get<1>(data_); }

private:
    template <std::size_t I, class U>
    ValueOrMessage(std::in_place_index_t<I> tag, U&& u) : data_(tag, std::forward<U>(u)) {}
    std::variant<T, std::string> data_;
};

}  // namespace vlx
