#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace tsy
{
// The one way by which the system reads XML that comes from outside: states
// from hosts, preset files and embedded assets.
//
// JUCE's parser trusts its text: a truncated UTF-8 sequence makes it read past
// the end, a processing instruction followed by text inside an element makes
// it loop forever, it recurses once per level of nesting, and entities from a
// document type can expand into further elements. So the text is first checked
// to be a plain well-formed document - valid UTF-8 of XML characters only,
// elements properly nested and closed, quoted attributes, known entities,
// references only to characters JUCE's writer may have written (control
// characters included, never a zero or a surrogate), no document type, no
// processing instruction inside the elements, nesting no deeper than the rules
// allow - and only text that passes is parsed. Refused text is reported as a
// fault naming where it came from.
struct XmlGate
{
    struct Rules
    {
        // Levels of elements, the document element being level 1.
        int maxDepth = 8;
        // Longest text read, in bytes.
        std::size_t maxBytes = 8 * 1024 * 1024;
        // Document types are read only from the system's own assets.
        bool documentTypeAllowed = false;
    };

    // Rules for the system's own documents (states and presets): their
    // deepest element is a mapping curve's point at level 6.
    static Rules documentRules() { return {}; }

    // Why the text does not pass, or an empty text when it does. The text is
    // numBytes bytes long, or ends at its first zero byte before that.
    static juce::String findFault (const char* text, std::size_t numBytes, const Rules& rules);

    // The parsed document element, or null when the text is refused (a fault
    // "Refusing " + origin + ": " + the reason is logged) or does not parse.
    // Its elements keep at most tsy::maxAttributesPerElement attributes.
    static std::unique_ptr<juce::XmlElement> parse (const char* text, std::size_t numBytes,
                                                    const juce::String& origin, const Rules& rules = documentRules());
    static std::unique_ptr<juce::XmlElement> parse (const juce::String& text,
                                                    const juce::String& origin, const Rules& rules = documentRules());

    // Reads a document from a file. Only a regular file of at most
    // rules.maxBytes is opened: a device or a pipe could block the reader for
    // ever. Text files in UTF-16 or in a single-byte code page are read as
    // JUCE reads text files.
    static std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, const Rules& rules = documentRules());
};
} // namespace tsy
