// The tolerant markup reader: documents and fragments into element trees.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "rocket/Core.h"

namespace Rocket {
namespace Core {

namespace {

// Deeper nesting is flattened into the deepest element, so that hostile
// markup cannot make the tree deep enough to exhaust the stack.
constexpr size_t MAX_DEPTH = 256;

// The cast matters: the ctype functions are undefined for negative values other than EOF, and
// bytes above 0x7F are negative where char is signed. A digit cannot start a name, so "<3" is read
// as text.
bool isnamestart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == ':'; }
bool isnamechar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':' || c == '-' || c == '.';
}
bool isblank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// StartTag does not open these tags, so what follows one becomes its sibling.
bool isvoidtag(const String& tag) {
    static const char* const tags[] = {"br", "img", "input", "hr", "link", "meta"};
    for (const char* t : tags)
        if (tag == t) return true;
    return false;
}

// Tags whose content is text up to their end tag, not markup.
bool israwtexttag(const String& tag) { return tag == "textarea" || tag == "style" || tag == "script" || tag == "title"; }

// cp must be a valid code point, which DecodeEntities() checks first. Each continuation byte
// carries six bits: 0x20AC becomes 0xE2 0x82 0xAC.
void appendutf8(String& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Reads the text once from front to back. stack holds the open elements with base at the bottom,
// and its top is the parent of whatever comes next. With a head the reader treats rml, head and
// body specially; without one they are ordinary tags.
class Reader {
public:
    Reader(const String& text_, Element* base_, DocumentHead* head_) : text(text_), base(base_), head(head_) {
        stack.push_back(base);
    }

    // Each branch moves pos forward, which is what ends the loop on broken markup too. Comments
    // and CDATA must be tested before the general "<!", which would end them at the first ">".
    void Run() {
        while (pos < text.size()) {
            if (text[pos] == '<') {
                if (StartsWith("<!--")) {
                    SkipPast("-->");
                } else if (StartsWith("<![CDATA[")) {
                    size_t end = text.find("]]>", pos + 9);
                    size_t stop = end == String::npos ? text.size() : end;
                    // The 9 is the length of "<![CDATA[". The content is kept without decoding
                    // entities, and if the end mark is missing it runs to the end of the text.
                    AddText(text.Substring(pos + 9, stop - pos - 9), false);
                    pos = end == String::npos ? text.size() : end + 3;
                } else if (StartsWith("<!") || StartsWith("<?")) {
                    SkipPast(">");
                } else if (pos + 1 < text.size() && text[pos + 1] == '/') {
                    EndTag();
                } else if (pos + 1 < text.size() && isnamestart(text[pos + 1])) {
                    StartTag();
                } else {
                    AddText("<", false);
                    pos++;
                }
            } else {
                size_t end = text.find('<', pos);
                if (end == String::npos) end = text.size();
                AddText(text.Substring(pos, end - pos), true);
                pos = end;
            }
        }
    }

private:
    bool StartsWith(const char* s) const { return text.compare(pos, std::strlen(s), s) == 0; }

    void SkipPast(const char* s) {
        size_t end = text.find(s, pos);
        pos = end == String::npos ? text.size() : end + std::strlen(s);
    }

    void SkipBlanks() {
        while (pos < text.size() && isblank(text[pos])) pos++;
    }

    String ReadName() {
        size_t start = pos;
        while (pos < text.size() && isnamechar(text[pos])) pos++;
        return text.Substring(start, pos - start);
    }

    // Text in the head is dropped, and so is text that is all blanks, such as indentation between
    // tags. The test comes after decoding, so "&#32;" counts as blank.
    void AddText(const String& raw, bool decode) {
        if (in_head) return;
        String content = decode ? XMLParser::DecodeEntities(raw) : raw;
        bool blank = true;
        for (char c : content) blank = blank && isblank(c);
        if (blank) return;
        Element* parent = stack.back();
        Element* node = Factory::InstanceElementText(parent, content);
        parent->AppendChild(node);
    }

    // Reads attributes up to the tag's end; true when the tag closes itself ("/>", "/ >").
    bool ReadAttributes(XMLAttributes& attributes) {
        bool self_closing = false;
        while (pos < text.size()) {
            SkipBlanks();
            if (pos >= text.size()) break;
            char c = text[pos];
            if (c == '>') {
                pos++;
                return self_closing;
            }
            if (c == '/') {
                self_closing = true;
                pos++;
                continue;
            }
            // A slash closes the tag only if nothing but blanks or slashes follow it before the
            // ">", so "<p / id=x>" stays open.
            self_closing = false;
            if (!isnamechar(c)) {
                pos++;  // a stray character inside a tag
                continue;
            }
            String name = ReadName();
            SkipBlanks();
            String value;
            if (pos < text.size() && text[pos] == '=') {
                pos++;
                SkipBlanks();
                if (pos < text.size() && (text[pos] == '"' || text[pos] == '\'')) {
                    char quote = text[pos++];
                    size_t end = text.find(quote, pos);
                    if (end == String::npos) end = text.size();
                    value = text.Substring(pos, end - pos);
                    pos = end < text.size() ? end + 1 : end;
                } else {
                    size_t start = pos;
                    while (pos < text.size() && !isblank(text[pos]) && text[pos] != '>') {
                        // "a=b/>": the slash ends the tag, not the value
                        if (text[pos] == '/' && pos + 1 < text.size() && text[pos + 1] == '>') break;
                        pos++;
                    }
                    value = text.Substring(start, pos - start);
                }
                // Decoding waits until the value is cut out, so a "&quot;" inside it cannot end it
                // early.
                value = XMLParser::DecodeEntities(value);
            }
            // The first of two attributes with the same name wins. One without "=" gets an empty
            // value.
            if (!attributes.Get(name)) attributes.Set(name, value);
        }
        return self_closing;
    }

    // The text up to the end tag of tag (or the end of the text).
    String ReadRawText(const String& tag) {
        String close = "</" + tag;
        size_t end = pos;
        for (;; end++) {
            end = text.find("</", end);
            if (end == String::npos) {
                end = text.size();
                break;
            }
            // Other end tags are part of the text, and case is ignored: in "a</b>c</TEXTAREA>" the
            // search passes "</b>" and stops at the second one.
            if (strncasecmp(text.c_str() + end, close.c_str(), close.size()) == 0) break;
        }
        String raw = text.Substring(pos, end - pos);
        pos = end;
        if (pos < text.size()) SkipPast(">");
        return raw;
    }

    void StartTag() {
        pos++;
        String tag = ReadName().ToLower();
        XMLAttributes attributes;
        bool self_closing = ReadAttributes(attributes);

        if (head) {
            if (tag == "rml") return;
            if (tag == "head") {
                in_head = !self_closing;
                return;
            }
            if (tag == "body") {
                in_head = false;
                // The document element itself stands for the body and takes its attributes, but
                // only from the first body tag.
                if (!body_seen) base->SetAttributes(&attributes);
                body_seen = true;
                stack.resize(1);
                return;
            }
            if (in_head) {
                if (tag == "link") {
                    String type = attributes.Get<String>("type", "").ToLower();
                    String href = attributes.Get<String>("href", "");
                    if (!href.empty() && (type.find("rcss") != String::npos || type.empty())) head->style_sheet_links.push_back(href);
                } else if (tag == "title" && !self_closing) {
                    head->title = XMLParser::DecodeEntities(ReadRawText(tag));
                } else if (tag == "style" && !self_closing) {
                    // Stored undecoded, unlike the title.
                    head->inline_styles.push_back(ReadRawText(tag));
                } else if (israwtexttag(tag) && !self_closing) {
                    // Read only to get past it, so that tags inside a script are not taken as
                    // markup.
                    ReadRawText(tag);
                }
                return;
            }
        }

        Element* parent = stack.back();
        Element* element = Factory::InstanceElement(parent, tag, tag, attributes);
        // Nothing is opened in this case, so the tag's content goes to the current parent.
        if (!element) return;
        parent->AppendChild(element);
        if (self_closing || isvoidtag(tag)) return;
        if (israwtexttag(tag)) {
            String content = XMLParser::DecodeEntities(ReadRawText(tag));
            if (tag == "textarea") {
                // A text area's content becomes its value, not a child, and a value attribute in
                // the tag wins over it.
                if (!element->HasAttribute("value")) element->SetAttribute("value", content);
            } else if (!content.empty()) {
                element->AppendChild(Factory::InstanceElementText(element, content));
            }
            return;
        }
        if (stack.size() < MAX_DEPTH) stack.push_back(element);
    }

    void EndTag() {
        pos += 2;
        String tag = ReadName().ToLower();
        SkipPast(">");
        if (head) {
            if (tag == "head") {
                in_head = false;
                return;
            }
            if (tag == "rml" || tag == "body") {
                // Closes all open elements but base; body and rml are never on the stack
                // themselves in this mode.
                stack.resize(1);
                return;
            }
            if (in_head) return;
        }
        // Close up to the nearest open element of the tag; a stray end tag is ignored.
        for (size_t n = stack.size(); n-- > 1;) {
            // With base, div, p and b open, "</p>" matches at 2 and cuts the stack to base and
            // div, which closes b as well. The loop stops before 0, so base stays open.
            if (stack[n]->GetTagName() == tag) {
                stack.resize(n);
                return;
            }
        }
    }

    // Held by reference, so the text must outlive the reader.
    const String& text;
    size_t pos = 0;
    Element* base;
    DocumentHead* head;
    std::vector<Element*> stack;
    bool in_head = false;
    bool body_seen = false;
};

}  // namespace

void XMLParser::ParseFragment(Element* parent, const String& rml) {
    if (!parent) return;
    Reader reader(rml, parent, nullptr);
    reader.Run();
}

void XMLParser::ParseDocument(ElementDocument* document, const String& rml, DocumentHead& head) {
    if (!document) return;
    Reader reader(rml, document, &head);
    reader.Run();
}

// Decodes in a single pass: "&amp;lt;" gives "&lt;" and is not decoded again. An unknown or
// malformed entity stays as written, because only its "&" is copied and the loop goes on with the
// next character.
String XMLParser::DecodeEntities(const String& text) {
    String out;
    out.reserve(text.size());
    for (size_t n = 0; n < text.size(); n++) {
        if (text[n] != '&') {
            out += text[n];
            continue;
        }
        size_t semi = text.find(';', n + 1);
        // Keeps a lone "&" from pairing with a distant semicolon. The longest code point in hex,
        // "&#x10FFFF;", has its semicolon only 9 places on.
        if (semi == String::npos || semi - n > 12) {
            out += '&';
            continue;
        }
        String name = text.Substring(n + 1, semi - n - 1);
        static const struct {
            const char* name;
            const char* text;
        } named[] = {{"lt", "<"}, {"gt", ">"}, {"amp", "&"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", "\xC2\xA0"}};
        bool done = false;
        for (auto& e : named) {
            if (name == e.name) {
                out += e.text;
                done = true;
                break;
            }
        }
        if (!done && name.size() > 1 && name[0] == '#') {
            bool hex = name[1] == 'x' || name[1] == 'X';
            String digits = name.Substring(hex ? 2 : 1);
            bool valid = !digits.empty();
            for (char c : digits) valid = valid && (hex ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c)));
            // Eight digits, hex or decimal, fit in 32 bits, so strtoul cannot overflow.
            if (valid && digits.size() <= 8) {
                unsigned long cp = std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10);
                // Zero would put a null byte into the string, and surrogates or values above
                // 0x10FFFF are not valid in UTF-8, so these stay as written.
                if (cp > 0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
                    appendutf8(out, uint32_t(cp));
                    done = true;
                }
            }
        }
        if (done)
            n = semi;
        else
            out += '&';
    }
    return out;
}

// DecodeEntities() knows all five names used here and so gives back the same text: "a<b&c" becomes
// "a&lt;b&amp;c". With both quotes escaped, the result also fits in an attribute value quoted
// either way.
String XMLParser::EscapeText(const String& text) {
    String out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace Core
}  // namespace Rocket
