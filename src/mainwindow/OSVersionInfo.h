#pragma once
// The operating system's version, for the start-up status line.

#include <QString>

namespace OSXVersionInfo {

struct OSVersionInfo {
    int Major = 0;
    int Minor = 0;
    int Patch = 0;
};

// The version of the system the program runs on: the kernel's release on
// Linux, the product version elsewhere.
OSVersionInfo OSVersion();

// The first three dot-separated numbers of `text` ("6.1.0-18-amd64" ->
// 6, 1, 0); a missing or unreadable number is 0.
OSVersionInfo ParseVersion(const QString& text);

// "<platform> Version M.m.p", the numbers in plain decimal.
QString VersionLine(const QString& platformName, const OSVersionInfo& version);

} // namespace OSXVersionInfo
