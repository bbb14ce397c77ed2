/* Converts between UTF-8 and UTF-16LE only, with iconv's contract: as much as fits is converted,
 * then -1 with E2BIG (output full), EILSEQ (invalid input) or EINVAL (input ends mid-character). */
#include "iconv.h"

#include <errno.h>
#include <string.h>

/* Converts text between UTF-8 and UTF-16LE, one character at a time. The descriptor from
   iconv_open is just one of these two numbers cast to a pointer, so nothing is allocated and no
   state passes between calls except through the caller's pointers and counts. iconv picks the loop
   by that number. Each loop checks a character completely before moving the pointers, so after an
   error they stand at the character that could not be converted and the caller can resume there. */
enum { UTF8_TO_UTF16LE = 1, UTF16LE_TO_UTF8 = 2 };

/* An exact, case-sensitive match; null matches nothing. "utf-8" or plain "UTF-16" is therefore
   refused by iconv_open. */
static int is_name(const char* code, const char* name)
{
    return code && (strcmp(code, name) == 0);
}

iconv_t iconv_open(const char* to_code, const char* from_code)
{
    if (is_name(to_code, "UTF-16LE") && is_name(from_code, "UTF-8"))
        return (iconv_t)(size_t)UTF8_TO_UTF16LE;
    if (is_name(to_code, "UTF-8") && is_name(from_code, "UTF-16LE"))
        return (iconv_t)(size_t)UTF16LE_TO_UTF8;
    errno = EINVAL;
    return (iconv_t)-1;
}

int iconv_close(iconv_t cd)
{
    (void)cd;
    return 0;
}

/* Lets a converter set errno and return the error value in one statement. */
static size_t fail(int code)
{
    errno = code;
    return (size_t)-1;
}

static size_t utf8_to_utf16le(unsigned char** in, size_t* in_left, unsigned char** out, size_t* out_left)
{
    while (*in_left > 0) {
        const unsigned char* s = *in;
        unsigned long cp;
        size_t need;
        if (s[0] < 0x80) {
            cp = s[0];
            need = 1;
        } else if (s[0] >= 0xC2 && s[0] <= 0xDF) {
            cp = s[0] & 0x1F;
            need = 2;
        } else if (s[0] >= 0xE0 && s[0] <= 0xEF) {
            cp = s[0] & 0x0F;
            need = 3;
        } else if (s[0] >= 0xF0 && s[0] <= 0xF4) {
            cp = s[0] & 0x07;
            need = 4;
        } else {
            /* Reached by stray continuation bytes (0x80 to 0xBF), by 0xC0 and 0xC1, which could
               only start overlong forms, and by 0xF5 and above. */
            return fail(EILSEQ);
        }
        /* Checked before the continuation bytes are read, which keeps the loop below inside the
           input. E2 82 at the end gives EINVAL, and the caller can retry with more bytes. */
        if (*in_left < need)
            return fail(EINVAL);
        for (size_t i = 1; i < need; ++i) {
            if ((s[i] & 0xC0) != 0x80)
                return fail(EILSEQ);
            /* Each byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC. */
            cp = (cp << 6) | (s[i] & 0x3F);
        }
        /* Overlong forms, surrogates and values past U+10FFFF are not UTF-8. */
        if ((need == 3 && cp < 0x800) || (need == 4 && (cp < 0x10000 || cp > 0x10FFFF))
            || (cp >= 0xD800 && cp <= 0xDFFF))
            return fail(EILSEQ);
        const size_t units = cp >= 0x10000 ? 2 : 1;
        if (*out_left < units * 2)
            return fail(E2BIG);
        unsigned char* d = *out;
        if (units == 1) {
            d[0] = (unsigned char)(cp & 0xFF);
            d[1] = (unsigned char)(cp >> 8);
        } else {
            /* U+1F600 leaves v = 0xF600, so hi = 0xD83D and lo = 0xDE00, stored as 3D D8 00 DE. */
            const unsigned long v = cp - 0x10000;
            const unsigned long hi = 0xD800 + (v >> 10), lo = 0xDC00 + (v & 0x3FF);
            d[0] = (unsigned char)(hi & 0xFF);
            d[1] = (unsigned char)(hi >> 8);
            d[2] = (unsigned char)(lo & 0xFF);
            d[3] = (unsigned char)(lo >> 8);
        }
        *out += units * 2;
        *out_left -= units * 2;
        *in += need;
        *in_left -= need;
    }
    return 0;
}

static size_t utf16le_to_utf8(unsigned char** in, size_t* in_left, unsigned char** out, size_t* out_left)
{
    while (*in_left > 0) {
        const unsigned char* s = *in;
        if (*in_left < 2)
            return fail(EINVAL);
        unsigned long cp = (unsigned long)s[0] | ((unsigned long)s[1] << 8);
        size_t used = 2;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            /* A high surrogate needs its partner; with only two or three bytes left the pair may
               still be completed, so this is EINVAL and not EILSEQ. */
            if (*in_left < 4)
                return fail(EINVAL);
            const unsigned long lo = (unsigned long)s[2] | ((unsigned long)s[3] << 8);
            if (lo < 0xDC00 || lo > 0xDFFF)
                return fail(EILSEQ);
            /* The reverse of the split above: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. */
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            used = 4;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return fail(EILSEQ);
        }
        /* The size is settled first, so a character is written whole or not at all. */
        const size_t bytes = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
        if (*out_left < bytes)
            return fail(E2BIG);
        unsigned char* d = *out;
        switch (bytes) {
        case 1:
            d[0] = (unsigned char)cp;
            break;
        case 2:
            d[0] = (unsigned char)(0xC0 | (cp >> 6));
            d[1] = (unsigned char)(0x80 | (cp & 0x3F));
            break;
        case 3:
            /* U+20AC becomes E2 82 AC. */
            d[0] = (unsigned char)(0xE0 | (cp >> 12));
            d[1] = (unsigned char)(0x80 | ((cp >> 6) & 0x3F));
            d[2] = (unsigned char)(0x80 | (cp & 0x3F));
            break;
        default:
            d[0] = (unsigned char)(0xF0 | (cp >> 18));
            d[1] = (unsigned char)(0x80 | ((cp >> 12) & 0x3F));
            d[2] = (unsigned char)(0x80 | ((cp >> 6) & 0x3F));
            d[3] = (unsigned char)(0x80 | (cp & 0x3F));
            break;
        }
        *out += bytes;
        *out_left -= bytes;
        *in += used;
        *in_left -= used;
    }
    return 0;
}

size_t iconv(iconv_t cd, char** in, size_t* in_left, char** out, size_t* out_left)
{
    /* A call without input only resets the (stateless) converter. */
    if (!in || !*in)
        return 0;
    switch ((size_t)cd) {
    case UTF8_TO_UTF16LE:
        return utf8_to_utf16le((unsigned char**)in, in_left, (unsigned char**)out, out_left);
    case UTF16LE_TO_UTF8:
        return utf16le_to_utf8((unsigned char**)in, in_left, (unsigned char**)out, out_left);
    default:
        /* Any other descriptor, including the -1 of a failed iconv_open, ends here. */
        return fail(EBADF);
    }
}
