#pragma once

// The tests of a process that ends while the plug-in works run this program
// again as the process that ends (ProcessEndTest.cpp).
namespace testing_support
{
inline constexpr const char* processEndChildOption = "--process-end-child";

int runProcessEndChild (int argc, char** argv);
} // namespace testing_support
