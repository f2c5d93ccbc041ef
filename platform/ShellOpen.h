// Opens a document or web address with the user's default application.
#pragma once

// On Windows: ShellExecuteA with the verb "open". On Linux: xdg-open started with an argument
// vector (never through a shell). In test builds (VELUMO_TEST_SEAMS), with VELUMO_SHELL_LOG=path
// set, the request is appended to that file instead, so tests can see it without a browser.
// Blocks until the request has been handed over; returns false when it could not be.
bool shellOpen(void *ownerWindow, const char *target);
