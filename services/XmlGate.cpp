/*
 * Decides whether XML text may reach JUCE's parser, by scanning its bytes first and refusing what
 * breaks the rules. A file's bytes become a string, the string becomes UTF-8, and the text up to
 * its first zero byte is measured, scanned, trimmed of surplus attributes and then parsed. The
 * scan is one cursor moved by small readers: each returns false after recording a fault, and that
 * false unwinds the whole run. The character pass has to come first, because the later readers
 * compare single bytes and rely on valid UTF-8. An empty fault text means accepted throughout.
 */
#include "services/XmlGate.h"

#include "services/Logger.h"
#include "services/RegularFile.h"
#include "services/TreeLimits.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tsy
{
namespace
{
// The length of the valid UTF-8 sequence at p (shortest form, no surrogate,
// at most U+10FFFF) with its code point, or 0.
int decodeUtf8 (const unsigned char* p, const unsigned char* end, std::uint32_t& codePoint) noexcept
{
    // The caller must ensure p < end. For the bytes E2 82 AC the lead gives 2, the next byte (2 <<
    // 6) | 2 = 130, the last (130 << 6) | 44 = 8364, which is U+20AC, length 3.
    const auto lead = p[0];
    if (lead < 0x80)
    {
        codePoint = lead;
        return 1;
    }

    int length = 0;
    std::uint32_t smallest = 0;
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2, codePoint = lead & 0x1fu, smallest = 0x80;
    else if (lead >= 0xe0 && lead <= 0xef)
        length = 3, codePoint = lead & 0x0fu, smallest = 0x800;
    else if (lead >= 0xf0 && lead <= 0xf4)
        length = 4, codePoint = lead & 0x07u, smallest = 0x10000;
    else
        return 0;

    // Tested before the loop, so that a sequence cut off by the end of the text is refused without
    // reading past it.
    if (end - p < length)
        return 0;

    for (int i = 1; i < length; ++i)
    {
        if ((p[i] & 0xc0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (p[i] & 0x3fu);
    }

    // The lead byte alone does not rule out longer-than-needed forms: E0 81 81 decodes to 0x41,
    // which is below the 0x800 a three-byte sequence must reach. F4 90 80 80 decodes to 0x110000
    // and is too large.
    if (codePoint < smallest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
        return 0;
    return length;
}

// Applies to characters standing in the text itself; references follow the wider rule below. A raw
// byte 1 is therefore refused, while "&#1;" passes.
bool isXmlCharacter (std::uint64_t c) noexcept
{
    return c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c <= 0xd7ff) || (c >= 0xe000 && c <= 0xfffd)
           || (c >= 0x10000 && c <= 0x10ffff);
}

// The characters a reference may stand for. JUCE's writer escapes every
// character it cannot write plainly, control characters and U+FFFE/U+FFFF
// included, and its parser reads any of them back into a string; refusing
// those references would lose a whole saved state over one pasted character.
// A zero would end the string, and a surrogate or a number beyond U+10FFFF is
// no character at all.
bool isReferableCharacter (std::uint64_t c) noexcept
{
    return c >= 0x1 && c <= 0x10ffff && ! (c >= 0xd800 && c <= 0xdfff);
}

// The characters JUCE's parser takes into a name, as far as they are ASCII;
// names in the system's documents are ASCII.
bool isNameCharacter (unsigned char c) noexcept
{
    // A byte outside this set ends the name, so a name with an accented letter fails at whatever
    // the caller expects next. The first character gets no stricter test: a name may begin with a
    // digit or a hyphen.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
           || c == ':' || c == '.';
}

bool isSpace (unsigned char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Walks the text once and stops at the first thing that is not part of a plain
// well-formed document. It never recurses, so hostile nesting costs it nothing.
class Checker
{
public:
    Checker (const unsigned char* text, std::size_t numBytes, const XmlGate::Rules& r)
        : begin (text), p (text), end (text + numBytes), rules (r)
    {
    }

    juce::String run()
    {
        // The result of checkElements is not needed, since a failure has already left its text in
        // fault. Multi-byte UTF-8 sequences contain no byte below 0x80, so once the characters are
        // checked, a '<' or a quote found bytewise is a real one.
        if (checkCharacters() && checkProlog())
            checkElements();
        return fault;
    }

    // The byte ranges of the attributes beyond the bound of their element,
    // each with the space before it.
    const std::vector<juce::Range<std::size_t>>& getExcessAttributes() const noexcept { return excess; }

private:
    // Returns false so that a check can end in "|| fail (...)". The offset counts from 0 and is
    // where the cursor stands now, which may be behind the offending text if that has been read
    // already.
    bool fail (const juce::String& why)
    {
        fault = why + " at byte " + juce::String ((juce::int64) (p - begin));
        return false;
    }

    bool startsWith (const char* s) const noexcept
    {
        const auto n = std::strlen (s);
        // The length comes first, so that memcmp never reads past the end.
        return (std::size_t) (end - p) >= n && std::memcmp (p, s, n) == 0;
    }

    // Moves past the next occurrence of the terminator; false when there is none.
    bool skipPast (const char* terminator) noexcept
    {
        const auto n = std::strlen (terminator);
        const auto found = std::search (p, end, terminator, terminator + n,
                                        [] (unsigned char a, char b) { return a == (unsigned char) b; });
        // The cursor stays put here, so the fault reports where the search began rather than the
        // end of the text.
        if (found == end)
            return false;
        p = found + n;
        return true;
    }

    // True when at least one blank was passed; the start tag reader uses this to insist on space
    // before an attribute.
    bool skipSpace() noexcept
    {
        const auto start = p;
        while (p < end && isSpace (*p))
            ++p;
        return p != start;
    }

    // Hands the name out as byte offsets from begin instead of a copy. Without a name it returns
    // false and the range is empty.
    bool readName (juce::Range<std::size_t>* name = nullptr) noexcept
    {
        const auto start = p;
        while (p < end && isNameCharacter (*p))
            ++p;
        if (name != nullptr)
            *name = { (std::size_t) (start - begin), (std::size_t) (p - begin) };
        return p != start;
    }

    bool checkCharacters()
    {
        for (p = begin; p < end;)
        {
            std::uint32_t c = 0;
            const auto length = decodeUtf8 (p, end, c);
            if (length == 0)
                return fail ("invalid UTF-8");
            if (! isXmlCharacter (c))
                return fail ("character " + juce::String::toHexString ((int) c) + " not allowed");
            p += length;
        }
        // This pass uses the shared cursor, so it must be put back before the prolog is read.
        p = begin;
        return true;
    }

    bool skipComment()
    {
        // Passing the whole opening first keeps its dashes from serving as the end: "<!-->" is
        // still an open comment.
        p += 4;
        return skipPast ("-->") || fail ("unterminated comment");
    }

    bool skipProcessingInstruction()
    {
        p += 2;
        return skipPast ("?>") || fail ("unterminated processing instruction");
    }

    bool skipDocumentType()
    {
        if (! rules.documentTypeAllowed)
            return fail ("document type declaration");
        // As JUCE's parser reads it: up to the '>' that balances its '<'.
        ++p;
        // Angle brackets are counted even inside quotes. For "<!DOCTYPE a [<!ELEMENT a ANY>]>"
        // open goes 1, 2, 1, 0, and the last ++p leaves the cursor behind the final '>'.
        for (int open = 1; open > 0; ++p)
        {
            if (p == end)
                return fail ("unterminated document type declaration");
            open += *p == '<' ? 1 : (*p == '>' ? -1 : 0);
        }
        return true;
    }

    bool checkProlog()
    {
        for (;;)
        {
            skipSpace();
            if (startsWith ("<!--"))
            {
                if (! skipComment())
                    return false;
            }
            else if (startsWith ("<?"))
            {
                if (! skipProcessingInstruction())
                    return false;
            }
            else if (startsWith ("<!DOCTYPE"))
            {
                if (! skipDocumentType())
                    return false;
            }
            else
            {
                // On success the cursor rests on the '<' that readStartTag expects. A byte order
                // mark passes the character check but is neither space nor '<', so text that still
                // carries one ends here.
                return (p < end && *p == '<') || fail ("no document element");
            }
        }
    }

    // Called with the cursor on '&', from text and from attribute values alike; on success it
    // stands behind the ';'.
    bool readReference()
    {
        ++p;
        if (p < end && *p == '#')
        {
            ++p;
            // A capital X is not taken as the hex mark and then fails as a decimal digit.
            const bool hex = p < end && *p == 'x';
            if (hex)
                ++p;
            // Wide enough for the longest accepted input, 999999999999 or ffffffff, so the value
            // cannot wrap round into the permitted range. "&#x41;" gives 4, then 4 * 16 + 1 = 65.
            std::uint64_t value = 0;
            int digits = 0;
            for (; p < end && *p != ';'; ++p)
            {
                const int digit = hex ? juce::CharacterFunctions::getHexDigitValue (*p) : (*p >= '0' && *p <= '9' ? *p - '0' : -1);
                // JUCE's parser reads at most 8 hex or 12 decimal digits.
                if (digit < 0 || ++digits > (hex ? 8 : 12))
                    return fail ("malformed character reference");
                value = value * (hex ? 16u : 10u) + (std::uint64_t) digit;
            }
            // Catches "&#;" and "&#x;", where the loop ends without a digit, as well as a
            // reference cut off by the end of the text.
            if (p == end || digits == 0)
                return fail ("malformed character reference");
            if (! isReferableCharacter (value))
                return fail ("reference to a character not allowed");
            ++p;
            return true;
        }

        juce::Range<std::size_t> name;
        if (! readName (&name) || p == end || *p != ';')
            return fail ("malformed entity reference");
        static const char* const known[] = { "amp", "lt", "gt", "quot", "apos" };
        const auto* text = begin + name.getStart();
        const auto length = name.getLength();
        // A document type may declare entities of its own.
        if (! rules.documentTypeAllowed && std::none_of (std::begin (known), std::end (known),
                          [&] (const char* k) { return std::strlen (k) == length && std::memcmp (k, text, length) == 0; }))
            return fail ("unknown entity");
        ++p;
        return true;
    }

    bool readAttributeValue()
    {
        if (p == end || (*p != '"' && *p != '\''))
            return fail ("attribute value not quoted");
        // The value ends at the same kind of quote that opened it, so the other kind may appear
        // inside.
        const auto quote = *p++;
        while (p < end && *p != quote)
        {
            if (*p == '&')
            {
                if (! readReference())
                    return false;
            }
            else if (*p == '<')
            {
                return fail ("'<' in an attribute value");
            }
            else
            {
                ++p;
            }
        }
        if (p == end)
            return fail ("unmatched quote");
        ++p;
        return true;
    }

    // At a '<' that opens an element: reads its start tag. An empty element
    // is closed at once.
    bool readStartTag (std::vector<juce::Range<std::size_t>>& open)
    {
        ++p;
        juce::Range<std::size_t> name;
        if (! readName (&name))
            return fail ("element name missing");
        // open holds the ancestors at this point. With maxDepth 2 the root (size 0) and its child
        // (size 1) pass and a grandchild (size 2) is refused, even if it is an empty element.
        if ((int) open.size() >= rules.maxDepth)
            return fail ("elements nested deeper than " + juce::String (rules.maxDepth) + " levels");
        open.push_back (name);
        // One buffer serves all elements, because a start tag is read to its end, duplicates
        // checked, before a child's tag begins.
        attributes.clear();

        for (int count = 0;; ++count)
        {
            // Kept so that a cut takes the space too: with a bound of 1, <a b="1" c="2"> would
            // lose bytes 8 to 13 and become <a b="1">.
            const auto beforeSpace = p;
            const bool spaced = skipSpace();
            const bool empty = startsWith ("/>");
            if (empty || (p < end && *p == '>'))
            {
                p += empty ? 2 : 1;
                if (empty)
                    open.pop_back();
                return hasDistinctAttributes();
            }
            if (p == end)
                return fail ("unterminated start tag");
            juce::Range<std::size_t> attribute;
            // Requiring the space refuses b="1"c="2", where two attributes touch.
            if (! spaced || ! readName (&attribute))
                return fail ("illegal character in a start tag");
            skipSpace();
            if (p == end || *p != '=')
                return fail ("'=' missing after an attribute name");
            ++p;
            skipSpace();
            if (! readAttributeValue())
                return false;

            // count starts at 0, so the 1025th attribute is the first surplus one. Its syntax has
            // been checked like the others, but its name is not compared for duplicates, since the
            // text is cut before parsing.
            if (count < maxAttributesPerElement)
                attributes.push_back (attribute);
            else
                excess.push_back ({ (std::size_t) (beforeSpace - begin), (std::size_t) (p - begin) });
        }
    }

    // JUCE would keep both of two attributes of one name, and a value tree
    // made from them holds two properties of that name.
    bool hasDistinctAttributes()
    {
        const auto text = [this] (juce::Range<std::size_t> r) {
            return std::string_view (reinterpret_cast<const char*> (begin) + r.getStart(), r.getLength());
        };
        // Sorting brings equal names side by side, so one pass over neighbours finds a duplicate
        // without comparing all pairs. The order of the attributes is lost, which matters to
        // nothing later; names differing in case count as different.
        std::sort (attributes.begin(), attributes.end(), [&] (auto a, auto b) { return text (a) < text (b); });
        const auto twice = std::adjacent_find (attributes.begin(), attributes.end(), [&] (auto a, auto b) { return text (a) == text (b); });
        return twice == attributes.end() || fail ("attribute " + juce::String (std::string (text (*twice))) + " given twice");
    }

    bool readEndTag (std::vector<juce::Range<std::size_t>>& open)
    {
        p += 2;
        juce::Range<std::size_t> name;
        if (! readName (&name))
            return fail ("end tag name missing");
        // open must not be empty here; the loop in checkElements guarantees it. The lengths are
        // compared first, so "</ab>" cannot close "<a>" on a matching prefix.
        const auto expected = open.back();
        if (name.getLength() != expected.getLength()
            || std::memcmp (begin + name.getStart(), begin + expected.getStart(), name.getLength()) != 0)
            return fail ("end tag does not match its start tag");
        skipSpace();
        if (p == end || *p != '>')
            return fail ("unterminated end tag");
        ++p;
        open.pop_back();
        return true;
    }

    bool checkElements()
    {
        std::vector<juce::Range<std::size_t>> open;
        // The depth check keeps open within this size, so it does not grow again. A negative
        // maxDepth reserves nothing, and the first start tag is then refused.
        open.reserve ((std::size_t) juce::jmax (0, rules.maxDepth));

        if (! readStartTag (open))
            return false;

        // Each round passes the text up to the next '<' and then one piece of markup. An empty
        // document element has already been popped, so the loop does not run for it.
        while (! open.empty())
        {
            while (p < end && *p != '<')
            {
                if (*p == '&')
                {
                    if (! readReference())
                        return false;
                }
                else
                {
                    ++p;
                }
            }

            if (p == end)
                return fail ("unclosed element");

            // The longer openings must be tried before "<!", which would otherwise refuse comments
            // and CDATA sections as declarations. A CDATA section is skipped whole, so an '&'
            // inside it is not read as a reference.
            bool ok = true;
            if (startsWith ("</"))
                ok = readEndTag (open);
            else if (startsWith ("<!--"))
                ok = skipComment();
            else if (startsWith ("<![CDATA["))
                ok = skipPast ("]]>") || fail ("unterminated CDATA section");
            else if (startsWith ("<?"))
                ok = fail ("processing instruction inside an element");
            else if (startsWith ("<!"))
                ok = fail ("declaration inside an element");
            else
                ok = readStartTag (open);

            if (! ok)
                return false;
        }
        // What follows the document element is never read.
        return true;
    }

    const unsigned char* const begin;
    // The shared cursor, kept between begin and end inclusive; it must be compared with end before
    // it is read.
    const unsigned char* p;
    const unsigned char* const end;
    // Held by reference, so the rules must outlive the checker, as must the text.
    const XmlGate::Rules& rules;
    std::vector<juce::Range<std::size_t>> attributes; // of the start tag being read
    // Ascending and without overlap, because the scan only moves forward; the cutting in parse
    // depends on this.
    std::vector<juce::Range<std::size_t>> excess;
    juce::String fault;
};

// What follows a zero byte is neither measured nor checked nor parsed: eight bytes "<a/>", zero,
// "xyz" count as 4. A null pointer counts as 0 and is then refused as "no text" before it is read.
std::size_t textLength (const char* text, std::size_t numBytes) noexcept
{
    if (text == nullptr)
        return 0;
    const auto* zero = static_cast<const char*> (std::memchr (text, 0, numBytes));
    return zero != nullptr ? (std::size_t) (zero - text) : numBytes;
}
// A text of exactly maxBytes passes. One made of blanks passes here too and fails later for want
// of a document element.
juce::String lengthFault (std::size_t length, const XmlGate::Rules& rules)
{
    if (length == 0)
        return "no text";
    if (length > rules.maxBytes)
        return "longer than " + juce::String ((juce::int64) rules.maxBytes) + " bytes";
    return {};
}
} // namespace

// Makes the same checks as parse but builds no element and logs nothing. Surplus attributes are
// not a fault, so they do not show in the result.
juce::String XmlGate::findFault (const char* text, std::size_t numBytes, const Rules& rules)
{
    const auto length = textLength (text, numBytes);
    if (const auto fault = lengthFault (length, rules); fault.isNotEmpty())
        return fault;
    return Checker (reinterpret_cast<const unsigned char*> (text), length, rules).run();
}

std::unique_ptr<juce::XmlElement> XmlGate::parse (const char* text, std::size_t numBytes, const juce::String& origin,
                                                  const Rules& rules)
{
    const auto length = textLength (text, numBytes);
    auto fault = lengthFault (length, rules);
    std::string kept;
    if (fault.isEmpty())
    {
        Checker checker (reinterpret_cast<const unsigned char*> (text), length, rules);
        fault = checker.run();

        // Attributes beyond the bound are cut from the text: JUCE's parser
        // pools every attribute name, at a cost that grows with the square of
        // their number.
        if (const auto& excess = checker.getExcessAttributes(); fault.isEmpty() && ! excess.empty())
        {
            // Copies the stretches between the cuts, from being the end of the previous cut; the
            // append after the loop adds what follows the last one.
            std::size_t from = 0;
            for (const auto& cut : excess)
            {
                kept.append (text + from, cut.getStart() - from);
                from = cut.getEnd();
            }
            kept.append (text + from, length - from);
            Logger::logFault ("Attributes beyond " + juce::String (maxAttributesPerElement) + " per element ignored: "
                              + juce::String ((int) excess.size()));
        }
    }

    if (fault.isNotEmpty())
    {
        Logger::logFault ("Refusing " + origin + ": " + fault);
        return {};
    }

    // An empty kept means that nothing was cut: after a cut it holds at least the "<" and name of
    // the element concerned. The pointers go into text or kept, and the string made from them is a
    // copy.
    const auto* start = kept.empty() ? text : kept.data();
    const auto* end = kept.empty() ? text + length : kept.data() + kept.size();
    juce::XmlDocument document { juce::String (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (end)) };
    auto element = document.getDocumentElement();
    // JUCE's parser can still refuse a text that passed the scan. The caller then gets null and a
    // logged fault, just as for a refusal above.
    if (element == nullptr)
        Logger::logFault ("Refusing " + origin + ": " + document.getLastParseError());
    return element;
}

std::unique_ptr<juce::XmlElement> XmlGate::parse (const juce::String& text, const juce::String& origin, const Rules& rules)
{
    return parse (text.toRawUTF8(), text.getNumBytesAsUTF8(), origin, rules);
}

std::unique_ptr<juce::XmlElement> XmlGate::parseFile (const juce::File& file, const Rules& rules)
{
    const auto origin = "file [" + file.getFullPathName() + "]";
    juce::MemoryBlock bytes;
    // The size limit is passed on to the reading, so that an oversized file is refused there
    // rather than after it has become a string.
    if (const auto fault = readRegularFile (file, rules.maxBytes, bytes); fault.isNotEmpty())
    {
        Logger::logFault ("Refusing " + origin + ": " + fault);
        return {};
    }
    // createStringFromData understands UTF-8 and UTF-16 byte order marks and drops them, which the
    // scan would not accept. The limit applies again to the resulting UTF-8, which can be longer
    // than the file: many characters take two bytes in UTF-16 but three in UTF-8.
    return parse (juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize()), origin, rules);
}
} // namespace tsy
