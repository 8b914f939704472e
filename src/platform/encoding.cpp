// Code conversion between the program's Shift_JIS (CP932) and the host's
// UTF-8: the converters for the host's names and terminal, opened at first
// use, and the double-byte-aware upper-casing the platform needs for DOS
// names.
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "platform/host_text.h"
#include "text/dbcs.h"

bool hostUtf8Locale = false;

std::string hostUpper(std::string_view text) {
    std::string out(text);
    convertCaseInPlace(out.data(), out.size(), true);
    return out;
}

// The two converters, each opened at its first use and kept for the run: a
// run whose names and texts are all plain ASCII never loads one. An opening
// that fails is not tried again, so every text of the run is treated alike.
// A converter keeps state between calls, so one thread at a time uses them
// (directories are named on helper threads): each use holds converterLock.
static std::mutex converterLock;

static iconv_t converter(bool toUtf8) {
    static iconv_t handles[2] = {iconv_t(-1), iconv_t(-1)};
    static bool tried[2] = {false, false};
    int which = toUtf8 ? 1 : 0;
    if (!tried[which]) {
        tried[which] = true;
        handles[which] = toUtf8 ? iconv_open("UTF-8", "CP932") : iconv_open("CP932", "UTF-8");
    }
    return handles[which];
}

// Converts all of `in`; false on any byte the converter rejects.
static bool convertAll(bool toUtf8, std::string_view in, std::string& out) {
    out.clear();
    std::lock_guard<std::mutex> held(converterLock);
    iconv_t cd = converter(toUtf8);
    if (cd == iconv_t(-1)) return false;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char buf[1024];
    while (srcLeft > 0) {
        char* dst = buf;
        std::size_t dstLeft = sizeof buf;
        std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf, static_cast<std::size_t>(dst - buf));
        if (r == std::size_t(-1) && errno != E2BIG) return false;
    }
    char* dst = buf;
    std::size_t dstLeft = sizeof buf;
    if (iconv(cd, nullptr, nullptr, &dst, &dstLeft) == std::size_t(-1)) return false;
    out.append(buf, static_cast<std::size_t>(dst - buf));
    return true;
}

// Both encodings give a plain ASCII text the same bytes, so it needs no
// converter: most host names and most output lines are plain ASCII, and a
// converter call costs far more than this test.
bool hostIsPlainAscii(std::string_view in) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(in.data());
    std::size_t n = in.size(), i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        if ((word & 0x8080808080808080ull) != 0) return false;
    }
    for (; i < n; ++i) {
        if (p[i] >= 0x80) return false;
    }
    return true;
}

// Whether the UTF-8 text holds a tag character (U+E0000 to U+E007F, F3 A0 80
// 80 to F3 A0 81 BF): the host's converter drops these without a word, so
// such a text would seem to have a CP932 form that it lacks.
static bool hasTagCharacter(std::string_view in) {
    for (std::size_t i = in.find('\xF3'); i != std::string_view::npos; i = in.find('\xF3', i + 1)) {
        if (i + 2 < in.size() && in[i + 1] == '\xA0' && (in[i + 2] == '\x80' || in[i + 2] == '\x81')) return true;
    }
    return false;
}

bool hostUtf8ToCp932(std::string_view in, std::string& out) {
    if (hostIsPlainAscii(in)) {
        out.assign(in);
        return true;
    }
    if (hasTagCharacter(in)) {
        out.clear();
        return false;
    }
    return convertAll(false, in, out);
}

bool hostCp932ToUtf8(std::string_view in, std::string& out) {
    if (hostIsPlainAscii(in)) {
        out.assign(in);
        return true;
    }
    return convertAll(true, in, out);
}

std::size_t hostUtf8CharLength(std::string_view in, std::size_t i) {
    unsigned char b = static_cast<unsigned char>(in[i]);
    std::size_t n = b < 0x80           ? 1
                    : (b >> 5) == 0x6  ? 2
                    : (b >> 4) == 0xE  ? 3
                    : (b >> 3) == 0x1E ? 4
                                       : 0;
    if (n == 0 || i + n > in.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((static_cast<unsigned char>(in[i + k]) & 0xC0) != 0x80) return 0;
    }
    return n;
}

std::string hostUtf8ToCp932Lossy(std::string_view in, char replacement) {
    if (hostIsPlainAscii(in)) return std::string(in);
    // Character by character even when the whole text converts: the
    // converter drops some characters (tags) without a trace, and each of
    // those must become the replacement.
    std::string out;
    out.reserve(in.size());
    std::string piece;
    for (std::size_t i = 0; i < in.size();) {
        unsigned char b = static_cast<unsigned char>(in[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        std::size_t n = hostUtf8CharLength(in, i);
        if (n == 0) {
            out += replacement;
            ++i;
            continue;
        }
        if (convertAll(false, in.substr(i, n), piece) && !piece.empty()) {
            out += piece;
        } else {
            out += replacement;
        }
        i += n;
    }
    return out;
}

// --- CP932 to UTF-8 by looked-up forms ------------------------------------------------
// Each CP932 character is converted once per run and its UTF-8 form kept:
// a long listing of Japanese remarks then costs a table look-up a character,
// not a converter call. The first character of a lead byte's row converts
// the row's usual pairs in one call, so a text of many characters costs a
// few calls, and every form is the one the converter gives the character
// alone, as a text converted a character at a time shows it.

// The UTF-8 form of one CP932 character (a pair, or a byte from 0x80 up).
struct Utf8Form {
    enum : unsigned char {
        unknown,
        none,
        bytes,
        tooLong
    } state = unknown;
    unsigned char length = 0;
    char text[6] = {};
};

constexpr int leadRows = 0x9F - 0x81 + 1 + 0xFC - 0xE0 + 1;
static Utf8Form pairForms[leadRows][256];
static bool rowConverted[leadRows];
static Utf8Form byteForms[128];   // the bytes 0x80 to 0xFF that are no lead byte

static int leadRow(unsigned char lead) { return lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + (0x9F - 0x81 + 1); }

// The usual second bytes of a pair, which a row's one call converts.
static bool usualTrail(int t) { return t >= 0x40 && t <= 0xFC && t != 0x7F; }

static void setForm(Utf8Form& form, bool converted, std::string_view text) {
    if (!converted) {
        form.state = Utf8Form::none;
    } else if (text.size() > sizeof form.text) {
        form.state = Utf8Form::tooLong;
    } else {
        form.state = Utf8Form::bytes;
        form.length = static_cast<unsigned char>(text.size());
        std::memcpy(form.text, text.data(), text.size());
    }
}

// The form of `bytes` (one character) from the converter.
static void convertForm(Utf8Form& form, std::string_view bytes) {
    std::string piece;
    bool converted = convertAll(true, bytes, piece);
    // A byte the converter takes without giving anything has no form.
    if (bytes.size() == 1 && piece.empty()) converted = false;
    setForm(form, converted, piece);
}

// The bytes of each UTF-8 character of `text` into the forms given, when
// there are as many characters as forms; false otherwise.
static bool spreadForms(std::string_view text, Utf8Form* const* forms, std::size_t count) {
    std::size_t starts[256];
    std::size_t found = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (found == count) return false;
        starts[found++] = i;
    }
    if (found != count) return false;
    for (std::size_t k = 0; k < count; ++k) {
        std::size_t until = k + 1 < count ? starts[k + 1] : text.size();
        setForm(*forms[k], true, text.substr(starts[k], until - starts[k]));
    }
    return true;
}

// The usual pairs of a lead byte's row, converted in one call (and again
// after each pair the converter refuses, which has no form).
static void convertRow(unsigned char lead) {
    int row = leadRow(lead);
    rowConverted[row] = true;
    char pairs[2 * 256];
    Utf8Form* forms[256];
    std::size_t count = 0;
    for (int t = 0; t < 256; ++t) {
        if (!usualTrail(t) || pairForms[row][t].state != Utf8Form::unknown) continue;
        pairs[2 * count] = static_cast<char>(lead);
        pairs[2 * count + 1] = static_cast<char>(t);
        forms[count++] = &pairForms[row][t];
    }
    std::string out;
    for (std::size_t done = 0; done < count;) {
        std::size_t left = count - done;
        out.resize(8 * left);
        char* src = pairs + 2 * done;
        std::size_t srcLeft = 2 * left;
        char* dst = out.data();
        std::size_t dstLeft = out.size();
        std::size_t taken = 0;
        {
            std::lock_guard<std::mutex> held(converterLock);
            if (iconv_t cd = converter(true); cd != iconv_t(-1)) {
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                iconv(cd, &src, &srcLeft, &dst, &dstLeft);
                taken = 2 * left - srcLeft;
            }
        }
        std::string_view text(out.data(), static_cast<std::size_t>(dst - out.data()));
        // A converter that stops inside a pair, or gives other than one
        // character a pair: each pair of the piece on its own.
        if (taken % 2 != 0 || !spreadForms(text, forms + done, taken / 2)) {
            for (std::size_t k = done; k < count; ++k) convertForm(*forms[k], std::string_view(pairs + 2 * k, 2));
            return;
        }
        done += taken / 2;
        if (done < count) {
            convertForm(*forms[done], std::string_view(pairs + 2 * done, 2));
            ++done;
        }
    }
}

// Fills the form of a pair not looked up yet.
static void lookUpPair(unsigned char lead, unsigned char trail) {
    int row = leadRow(lead);
    Utf8Form& form = pairForms[row][trail];
    if (usualTrail(trail) && !rowConverted[row]) convertRow(lead);
    if (form.state == Utf8Form::unknown) {
        char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        convertForm(form, std::string_view(pair, 2));
    }
}

static inline const Utf8Form& pairForm(unsigned char lead, unsigned char trail) {
    const Utf8Form& form = pairForms[leadRow(lead)][trail];
    if (form.state == Utf8Form::unknown) lookUpPair(lead, trail);
    return form;
}

static const Utf8Form& byteForm(unsigned char b) {
    Utf8Form& form = byteForms[b - 0x80];
    if (form.state == Utf8Form::unknown) {
        char one = static_cast<char>(b);
        convertForm(form, std::string_view(&one, 1));
    }
    return form;
}

// A form that the table does not hold (too long for it), converted again
// and written at `at` in `out`, which is then kept long enough for the
// `bytesToCome` after it at six bytes a byte; where the text goes on.
static char* putConverted(std::string& out, char* at, std::string_view bytes, std::size_t bytesToCome) {
    std::string piece;
    convertAll(true, bytes, piece);
    std::size_t used = static_cast<std::size_t>(at - out.data());
    out.resize(used + piece.size() + 6 * bytesToCome);
    std::memcpy(out.data() + used, piece.data(), piece.size());
    return out.data() + used + piece.size();
}

// Writes the form of a character at `at`: the table's bytes, '?' for none,
// or the text converted again (a form too long for the table); where the
// text goes on.
static inline char* putForm(std::string& out, char* at, const Utf8Form& form, std::string_view bytes,
                            std::size_t bytesToCome) {
    if (form.state == Utf8Form::bytes) {
        std::memcpy(at, form.text, sizeof form.text);
        return at + form.length;
    }
    if (form.state == Utf8Form::none) {
        *at = '?';
        return at + 1;
    }
    return putConverted(out, at, bytes, bytesToCome);
}

void hostAppendCp932AsUtf8(std::string& out, std::string_view in, unsigned char* pendingLead) {
    bool carried = pendingLead != nullptr && *pendingLead != 0 && !in.empty();
    if (!carried && hostIsPlainAscii(in)) {
        out.append(in);
        return;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    std::size_t i = 0, n = in.size();
    // Room for six bytes a byte (a form's most); cut to what was written at the end.
    std::size_t used = out.size();
    out.resize(used + 6 * n);
    char* at = out.data() + used;
    if (carried) {
        // A lead byte carried over from the text before takes its second
        // byte from the start of this one; a bad pair is as below, so that a
        // text shows the same however it was cut into pieces.
        char pair[2] = {static_cast<char>(*pendingLead), in[0]};
        *pendingLead = 0;
        const Utf8Form& form = pairForm(static_cast<unsigned char>(pair[0]), p[0]);
        at = putForm(out, at, form, std::string_view(pair, 2), n);
        i = form.state != Utf8Form::none || p[0] >= 0x80 ? 1 : 0;
    }
    while (i < n) {
        unsigned char b = p[i];
        // Most characters of a Japanese text: a pair whose form is known.
        if (isLeadByte(b) && i + 1 < n) {
            const Utf8Form& known = pairForms[leadRow(b)][p[i + 1]];
            if (known.state == Utf8Form::bytes) {
                std::memcpy(at, known.text, sizeof known.text);
                at += known.length;
                i += 2;
                continue;
            }
        }
        if (b < 0x80) {
            // Plain ASCII is the same in UTF-8: eight bytes at a time where it can.
            *at++ = static_cast<char>(b);
            ++i;
            std::uint64_t word;
            while (i + 8 <= n && (std::memcpy(&word, p + i, 8), (word & 0x8080808080808080ull) == 0)) {
                std::memcpy(at, p + i, 8);
                at += 8;
                i += 8;
            }
        } else if (!isLeadByte(b)) {
            at = putForm(out, at, byteForm(b), in.substr(i, 1), n - i - 1);
            ++i;
        } else if (i + 1 < n) {
            const Utf8Form& form = pairForm(b, p[i + 1]);
            at = putForm(out, at, form, in.substr(i, 2), n - i - 2);
            // A bad pair: the lead byte is shown as '?'; an ASCII byte after
            // it is shown for itself.
            i += form.state != Utf8Form::none || p[i + 1] >= 0x80 ? 2 : 1;
        } else {
            // A lead byte at the end waits for its second byte in the next piece.
            if (pendingLead != nullptr) {
                *pendingLead = b;
            } else {
                *at++ = '?';
            }
            ++i;
        }
    }
    out.resize(static_cast<std::size_t>(at - out.data()));
}

std::string hostCp932ToUtf8Lossy(std::string_view in, unsigned char* pendingLead) {
    std::string out;
    hostAppendCp932AsUtf8(out, in, pendingLead);
    return out;
}

std::string hostTextToDos(std::string_view text, char replacement) {
    return hostUtf8Locale ? hostUtf8ToCp932Lossy(text, replacement) : std::string(text);
}
