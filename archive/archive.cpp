// Archive tools: format detection, entry rules, ZIP and TAR readers, review copy, extraction and the
// ZIP writer. Each lives in its own file in this folder.
