#pragma once
// The first or the last of what a test recorded (the prompts told, lines
// logged, commands a server got, steps taken). Reading either of an empty
// list would crash the whole test program; here an empty list fails the
// test at the line that read it, and an empty value stands in.

#include <gtest/gtest.h>

#include <source_location>

namespace testsupport {
namespace detail {

template <class List>
typename List::value_type EndOf(const List& list, bool last, const std::source_location& at)
{
    if (list.empty()) {
        ADD_FAILURE_AT(at.file_name(), int(at.line())) << "nothing was recorded";
        return {};
    }
    return last ? list.back() : list.front();
}

} // namespace detail

template <class List>
typename List::value_type FirstOf(const List& list, std::source_location at = std::source_location::current())
{
    return detail::EndOf(list, false, at);
}

template <class List>
typename List::value_type LastOf(const List& list, std::source_location at = std::source_location::current())
{
    return detail::EndOf(list, true, at);
}

} // namespace testsupport
