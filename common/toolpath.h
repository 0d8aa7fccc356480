#ifndef TALK_COMMON_TOOLPATH_H
#define TALK_COMMON_TOOLPATH_H

#include <QString>

// The argument that names the file at path to ffmpeg or ffprobe. Those tools
// read a leading "-" as an option and anything before a colon ("pipe:",
// "file:", "http:", even "10:30") as a protocol. A relative path therefore
// gets "./" in front, which makes it a plain file name to them and still
// names the same file; an absolute path already is one and is returned
// unchanged, and so is an empty text. Messages keep showing the path as the
// user typed it: only the tool sees the guarded form.
QString toolPathArgument(const QString &path);

#endif
