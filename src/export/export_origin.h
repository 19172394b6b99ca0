// The comment block at the head of the LAS and USF files: which instrument and software wrote
// the file, for which project and task and when the task was made, and the first good GPS
// fix found in the task's log. Texts go out as UTF-8.
#pragma once

class ExportFile;
class Project;
class Task;

// Writes the comment lines, each starting with the prefix ("# " or "! "), then an empty line.
// Throws the wrapper's exception on a database error and ExportWriteError on a failed write.
void WriteOriginComments(ExportFile& file, const char* prefix, Project& project, const Task& task);
