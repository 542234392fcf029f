#pragma once
// Reading the information panel's input line: parts separated by white space, as indices or
// as labels. Each accepted part is logged; a part that is not an index is skipped with one
// error line naming it. Plain code: no widget.

#include <QString>
#include <string>
#include <vector>

std::vector<int> parseIndexList(const QString& text);
std::vector<std::string> parseLabelList(const QString& text);
