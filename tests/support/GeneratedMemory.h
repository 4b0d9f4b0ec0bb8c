#pragma once

#include <QString>

namespace TestSupport {

// Adds `rows` generated entries en -> de of some 25 words each to the table tm of the database at
// path (a project or a global memory), in one statement, so that a memory of a few hundred
// thousand entries takes seconds. False, with a warning, when the statement fails.
bool addGeneratedEntries(const QString& path, int rows);

// A global memory at path with the one entry en -> de given and `rows` generated ones.
bool writeGeneratedMemory(const QString& path, const QString& source, const QString& target, int rows);

} // namespace TestSupport
