#pragma once
#include <QString>

#include <string>
#include <vector>

// Numbers that option texts and event texts carry, read and written without the locale: a comma-decimal
// desktop must neither change what is recorded nor how a typed value is read.

// The leading number of a text (after blanks and an optional sign); 0 when there is none or it is not finite.
double pluginLeadingNumber(const QString& text);
// The leading whole number of a text; 0 when there is none.
long long pluginLeadingInteger(const QString& text);
// value with the given number of decimals, in the C locale's form.
std::string pluginFixed(double value, int decimals);

// A whole text read as a number: false unless it holds exactly one finite number (blanks around it allowed).
bool pluginParseFloat(const std::string& text, float* out);
bool pluginParseInteger(const std::string& text, long long* out);

// The pieces of text between separators (a trailing separator gives a last empty piece).
std::vector<std::string> pluginSplit(const std::string& text, const std::string& separator);
