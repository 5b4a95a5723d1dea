// The one CSV style of the kit's programs (RFC 4180): a header row, then one row per frame on
// standard output, fields separated by commas, every row ending in a line feed. A field holding a
// comma, a double quote, a line break or a blank at either end is put in double quotes, its own
// quotes doubled, so that any file name survives a CSV reader.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace zev::tools {

// `text` as one CSV field.
std::string csv_field(const std::string& text);

// One row, built field by field.
class CsvRow {
public:
    CsvRow& text(const std::string& value);
    CsvRow& number(long long value);
    // With `decimals` digits after the point.
    CsvRow& number(double value, int decimals);
    // Writes the row and its line feed.
    void write(std::FILE* to = stdout) const;

private:
    std::vector<std::string> fields_;
};

// Writes a header row of plain column names.
void write_csv_header(const std::vector<std::string>& columns, std::FILE* to = stdout);

}  // namespace zev::tools
