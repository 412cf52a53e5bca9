// Report text built in memory before it is printed or written to a file.
#pragma once

#include <string>

void AppendReport(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
