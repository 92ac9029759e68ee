// A consistent copy of a document file: SQLite's backup API into a temporary file beside the target,
// flushed to disk and renamed over the target, so the target is either the old file or the whole copy.
#pragma once

#include <string>

// Whether the two paths name the same file (the same inode when both exist, else the same absolute path).
bool IsSameFile(const std::string& a, const std::string& b);

// 0, or -1 with the target untouched (a missing source, an unwritable folder, a failed backup or sync).
int CopyDocumentFile(const std::string& source, const std::string& target);
