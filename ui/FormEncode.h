// Form encoding of a query value: letters and digits stay, white space becomes '+', every other
// byte becomes "%XY" with upper-case hexadecimal digits.
#pragma once

// Returns a new string that the caller frees with free(), or null when memory is short.
char *formEncode(const char *text);
