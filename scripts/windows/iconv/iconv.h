/* The part of iconv that Poppler's C++ interface uses on Windows: UTF-8 <-> UTF-16LE. */
#ifndef CORVANEL_MINI_ICONV_H
#define CORVANEL_MINI_ICONV_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void* iconv_t;

iconv_t iconv_open(const char* to_code, const char* from_code);
size_t iconv(iconv_t cd, char** in, size_t* in_left, char** out, size_t* out_left);
int iconv_close(iconv_t cd);

#ifdef __cplusplus
}
#endif

#endif
