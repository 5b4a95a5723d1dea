/*
 * Builds CSV rows field by field: text fields pass through csv_field for quoting, numbers are
 * formatted without quoting, and write joins the stored fields with commas and ends the row with a
 * line feed. write_csv_header is a row made only of text fields.
 */
#include "csv_rows.h"

namespace zev::tools {

std::string csv_field(const std::string& text) {
    // A blank at either end also forces quotes, so " a" is written as " a" inside double quotes.
    const bool quoted = text.find_first_of(",\"\r\n") != std::string::npos ||
                        (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quoted) return text;
    std::string out = "\"";
    for (char c : text) {
        // Each inner quote is doubled: a"b becomes "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

CsvRow& CsvRow::text(const std::string& value) {
    fields_.push_back(csv_field(value));
    return *this;
}

CsvRow& CsvRow::number(long long value) {
    fields_.push_back(std::to_string(value));
    return *this;
}

CsvRow& CsvRow::number(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    fields_.emplace_back(text);
    return *this;
}

void CsvRow::write(std::FILE* to) const {
    std::string line;
    for (size_t i = 0; i < fields_.size(); ++i) {
        if (i > 0) line += ',';
        line += fields_[i];
    }
    line += '\n';
    std::fputs(line.c_str(), to);
}

void write_csv_header(const std::vector<std::string>& columns, std::FILE* to) {
    CsvRow row;
    for (const std::string& c : columns) row.text(c);
    row.write(to);
}

}  // namespace zev::tools
