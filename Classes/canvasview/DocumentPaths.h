#pragma once

#include <string>

// folder + "/" + number as "%f" prints it, whatever the locale, + ".trdb": the names the views give documents.
std::string documentPath(const std::string& folder, double number);

// A fresh document name in the user's temporary folder, numbered by the clock; "" when there is no such folder.
std::string newTempDocumentPath();
