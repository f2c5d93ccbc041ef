/*
 * Joins a folder and the fixed page name into one bounded path, checking the whole length before
 * the first copy.
 */
#include "ui/DocumentationPath.h"

#include <string.h>

bool composeDocumentationPath(const char *folder, char *buffer, size_t capacity) {
    if (capacity == 0) return false;
    buffer[0] = '\0';
    const size_t folderLength = strnlen(folder, capacity);
    if (folderLength == 0) return false;
    const char last = folder[folderLength - 1];
    const bool addSeparator = folderLength > 1 && last != '/' && last != '\\';
    static const char page[] = "VelumoDoc\\velumodoc.htm";
    // sizeof page counts the terminator: "C:\P" needs 4 + 1 + 24 = 29 bytes.
    if (folderLength + (addSeparator ? 1 : 0) + sizeof page > capacity) return false;
    char *q = buffer;
    memcpy(q, folder, folderLength);
    q += folderLength;
    if (addSeparator) *q++ = '\\';
    memcpy(q, page, sizeof page);
    return true;
}
