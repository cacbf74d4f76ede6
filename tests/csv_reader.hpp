// Test support: an RFC 4180 reader, and numbers read back exactly.
#pragma once

#include <gtest/gtest.h>

#include <charconv>
#include <limits>
#include <string>
#include <vector>

namespace testing_support {

// A reader of RFC 4180: records end with CR LF, fields are separated by
// commas, a quoted field may hold commas, line breaks and doubled quotes.
inline std::vector<std::vector<std::string>> read_csv(const std::string& text) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '"' && field.empty()) {
      for (++i; i < text.size(); ++i) {
        if (text[i] == '"' && i + 1 < text.size() && text[i + 1] == '"') {
          field += '"';
          ++i;
        } else if (text[i] == '"') {
          ++i;
          break;
        } else {
          field += text[i];
        }
      }
    } else if (text[i] == ',') {
      record.push_back(field);
      field.clear();
      ++i;
    } else if (text.compare(i, 2, "\r\n") == 0) {
      record.push_back(field);
      records.push_back(record);
      record.clear();
      field.clear();
      i += 2;
    } else {
      if (text[i] == '\r' || text[i] == '\n') ADD_FAILURE() << "a bare line break at byte " << i;
      field += text[i++];
    }
  }
  EXPECT_TRUE(record.empty() && field.empty()) << "the last record does not end with CR LF";
  return records;
}

inline double read_back(const std::string& field) {
  double value = std::numeric_limits<double>::quiet_NaN();
  const std::from_chars_result read = std::from_chars(field.data(), field.data() + field.size(), value);
  EXPECT_TRUE(read.ec == std::errc() && read.ptr == field.data() + field.size()) << "'" << field << "'";
  return value;
}

}  // namespace testing_support
