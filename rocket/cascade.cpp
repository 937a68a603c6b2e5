// Matching style sheet selectors against elements, and giving each element
// the properties and decorators of the rules that match it.
#include <algorithm>
#include <cctype>

#include "rocket/Core.h"
#include "rocket/internal.h"

namespace Rocket {
namespace Core {

namespace {

// Reads one selector ("ul > li.item a:hover"); false when it holds something unknown.
bool compile(const String& text, CompiledSelector& out) {
    // Text is read left to right into part, and finish stores it at each space, '>' or the end.
    // The example above gives three parts: "ul", then "li.item" with combinator '>', then
    // "a:hover" with ' '. A part's combinator ties it to the part on its left.
    SimpleSelector part;
    bool have_part = false;
    char pending = ' ';
    size_t k = 0;
    const size_t n = text.size();
    // Takes the longest run of name characters at k and moves k past it. An empty result means
    // that no name stands there, which the callers treat as an error. The cast matters because
    // isalnum is undefined for negative char values.
    auto name = [&]() {
        size_t start = k;
        while (k < n && (std::isalnum(static_cast<unsigned char>(text[k])) || text[k] == '-' || text[k] == '_')) k++;
        return text.Substring(start, k - start);
    };
    // Does nothing without a part, so repeated spaces are harmless and a '>' in pending survives
    // the space after it until the next part is stored.
    auto finish = [&]() {
        if (!have_part) return;
        part.combinator = out.parts.empty() ? ' ' : pending;
        out.parts.push_back(part);
        part = SimpleSelector();
        have_part = false;
        pending = ' ';
    };
    while (k < n) {
        char c = text[k];
        if (c == ' ' || c == '>') {
            finish();
            if (c == '>') {
                // A '>' needs a part on its left, so "> li" is refused.
                if (out.parts.empty()) return false;
                pending = '>';
            }
            k++;
            continue;
        }
        // Sets no field: the empty part matches any element and adds nothing to the specificity.
        if (c == '*') {
            k++;
            have_part = true;
            continue;
        }
        if (c == '#' || c == '.' || c == ':') {
            k++;
            String v = name();
            if (v.empty()) return false;
            if (c == '#') part.id = v;
            if (c == '.') part.classes.push_back(v);
            // Pseudo-classes and tags are lower-cased here; ids and classes keep their case and
            // must match exactly.
            if (c == ':') part.pseudo_classes.push_back(v.ToLower());
            have_part = true;
            continue;
        }
        String v = name();
        // Ends on characters the syntax does not know, such as '+' or '['. It also keeps the loop
        // from standing still, as k has not moved.
        if (v.empty()) return false;
        part.tag = v.ToLower();
        have_part = true;
    }
    finish();
    // Storing a part resets pending, so a '>' left here has nothing on its right, as in "ul >".
    if (out.parts.empty() || pending == '>') return false;
    int ids = 0, classes = 0, tags = 0;
    for (const SimpleSelector& p : out.parts) {
        ids += p.id.empty() ? 0 : 1;
        classes += int(p.classes.size() + p.pseudo_classes.size());
        tags += p.tag.empty() ? 0 : 1;
    }
    // One number orders ids before classes before tags, as long as the lower counts stay under
    // 1000. "#menu li.item" gives 1000000 + 1000 + 1 = 1001001, and "ul > li.item a:hover" gives
    // 2003.
    out.specificity = ids * 1000000 + classes * 1000 + tags;
    return true;
}

bool matchesone(const SimpleSelector& s, Element* e) {
    if (!s.tag.empty() && s.tag != e->GetTagName()) return false;
    if (!s.id.empty() && s.id != e->GetId()) return false;
    for (const String& c : s.classes)
        if (!e->IsClassSet(c)) return false;
    for (const String& p : s.pseudo_classes)
        if (!e->IsPseudoClassSet(p)) return false;
    return true;
}

// Whether parts 0..index match e and its ancestors, part index matching e itself.
bool matches(const CompiledSelector& s, int index, Element* e) {
    // Works from the right: the element must match the last part before its ancestors are tried
    // for the parts before it.
    if (!matchesone(s.parts[size_t(index)], e)) return false;
    if (index == 0) return true;
    Element* p = e->GetParentNode();
    if (s.parts[size_t(index)].combinator == '>') return p && matches(s, index - 1, p);
    // Every ancestor is tried, as the nearest match may fail further up. For "a > b c" in the tree
    // a, b, x, b, c, the inner b has parent x and fails, but the outer b succeeds.
    for (; p; p = p->GetParentNode())
        if (matches(s, index - 1, p)) return true;
    return false;
}

// Files each readable selector under one key of its last part: the id, else the first class, else
// the tag. An element then tests just the lists it could match. The index stores positions in
// rules, so it holds only while that vector keeps its order.
std::unique_ptr<StyleSheetIndex> buildindex(const std::vector<StyleSheetRule>& rules) {
    auto index = std::make_unique<StyleSheetIndex>();
    for (size_t r = 0; r < rules.size(); r++) {
        for (const String& text : rules[r].selectors) {
            CompiledSelector s;
            if (!compile(text, s)) {
                Log::Message(Log::LT_WARNING, "Ignoring selector '%s' that could not be read.", text.c_str());
                // Only this selector is dropped; the rule still applies through its others.
                continue;
            }
            s.rule = int(r);
            // The position the selector will have once pushed. The push comes last, because it
            // moves s, which last refers to.
            int at = int(index->selectors.size());
            const SimpleSelector& last = s.parts.back();
            if (!last.id.empty()) index->by_id[last.id].push_back(at);
            else if (!last.classes.empty()) index->by_class[last.classes[0]].push_back(at);
            else if (!last.tag.empty()) index->by_tag[last.tag].push_back(at);
            else index->universal.push_back(at);
            index->selectors.push_back(std::move(s));
        }
    }
    return index;
}

void applyone(const std::vector<StyleSheetRule>& rules, const StyleSheetIndex& index, Element* e,
              std::vector<int>& candidates) {
    // The caller's vector serves as scratch space, so its memory is reused from element to
    // element.
    candidates.clear();
    auto add = [&](const std::vector<int>& list) {
        for (int s : list)
            if (matches(index.selectors[size_t(s)], int(index.selectors[size_t(s)].parts.size()) - 1, e))
                candidates.push_back(s);
    };
    add(index.universal);
    auto tag = index.by_tag.find(e->GetTagName());
    if (tag != index.by_tag.end()) add(tag->second);
    if (!e->GetId().empty()) {
        auto id = index.by_id.find(e->GetId());
        if (id != index.by_id.end()) add(id->second);
    }
    if (!index.by_class.empty()) {
        String names = e->GetClassNames();
        String name;
        // The added space ends the last name too. Empty names from double spaces find nothing,
        // since compile accepts no empty class.
        for (char c : names + " ") {
            if (c != ' ') {
                name += c;
                continue;
            }
            auto cls = index.by_class.find(name);
            name.clear();
            if (cls != index.by_class.end()) add(cls->second);
        }
    }
    // Least specific first, so that later ones override; of equal ones the rule order decides.
    std::sort(candidates.begin(), candidates.end(), [&](int a, int b) {
        const CompiledSelector& x = index.selectors[size_t(a)];
        const CompiledSelector& y = index.selectors[size_t(b)];
        if (x.specificity != y.specificity) return x.specificity < y.specificity;
        if (rules[size_t(x.rule)].order != rules[size_t(y.rule)].order)
            return rules[size_t(x.rule)].order < rules[size_t(y.rule)].order;
        // Leaves only identical entries equal, which brings duplicates side by side for the unique
        // below.
        return a < b;
    });
    // A class named twice on the element, as in "item item", adds its selectors twice.
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    PropertyDictionary properties;
    std::vector<std::pair<String, Decorator*>> decorators;
    for (int s : candidates) {
        const CompiledSelector& sel = index.selectors[size_t(s)];
        const StyleSheetRule& rule = rules[size_t(sel.rule)];
        for (const auto& p : rule.properties.GetProperties()) {
            // Copied because the specificity belongs to the selector, not the rule: "#a, li" gives
            // the same property 1000000 through one and 1 through the other.
            Property value = p.second;
            value.specificity = sel.specificity;
            properties.SetProperty(p.first, value);
        }
        for (const auto& d : rule.decorators) {
            // Decorators go by name: a later rule replaces the earlier one but keeps its place in
            // the list.
            bool replaced = false;
            for (auto& have : decorators)
                if (have.first == d.first) {
                    have.second = d.second;
                    replaced = true;
                }
            if (!replaced) decorators.push_back(d);
        }
    }
    // A null decorator cancels the one of that name from a weaker rule, so nulls are taken out
    // only after all rules have been merged.
    decorators.erase(std::remove_if(decorators.begin(), decorators.end(), [](const auto& d) { return !d.second; }),
                     decorators.end());
    ElementStyle* style = e->GetStyle();
    // Also set when nothing matched, so that results of an earlier match do not stay on the
    // element.
    style->SetDefinitionProperties(properties);
    style->SetDecorators(decorators);
}

}  // namespace

void StyleSheet::ApplyTo(Element* root) const {
    if (!root) return;
    // Built on the first call and kept for later ones.
    if (!index) index = buildindex(rules);
    std::vector<int> candidates;
    // An explicit stack instead of recursion, so deep trees do not use up the call stack. Children
    // go on last to first, which makes them come off in document order.
    std::vector<Element*> pending{root};
    while (!pending.empty()) {
        Element* e = pending.back();
        pending.pop_back();
        if (e->IsText()) continue;
        applyone(rules, *index, e, candidates);
        for (int n = e->GetNumChildren(); n-- > 0;) pending.push_back(e->GetChild(n));
    }
}

// An empty list keeps nothing, so each decorator's element data and reference are given back.
ElementStyle::~ElementStyle() { SetDecorators({}); }

// Brings the decorators in use in line with list. An entry with the same name and decorator keeps
// its element data, and only new ones generate it. The pointers in list must not be null; applyone
// removes nulls beforehand.
void ElementStyle::SetDecorators(const std::vector<std::pair<String, Decorator*>>& list) {
    std::vector<DecoratorUse> kept;
    for (const auto& want : list) {
        bool found = false;
        for (DecoratorUse& have : decorators) {
            if (have.decorator == want.second && have.name == want.first) {
                kept.push_back(have);
                // Marks the entry as taken over: the release loop skips it, and a second equal
                // request cannot claim its data.
                have.decorator = nullptr;
                found = true;
                break;
            }
        }
        if (found) continue;
        want.second->AddReference();
        kept.push_back({want.first, want.second, want.second->GenerateElementData(element)});
    }
    // New references were taken first, so a decorator that merely changes its name does not drop
    // to zero in between. Data is released before the reference, which may be the decorator's
    // last.
    for (DecoratorUse& old : decorators) {
        if (!old.decorator) continue;
        old.decorator->ReleaseElementData(old.data);
        old.decorator->RemoveReference();
    }
    decorators = std::move(kept);
}

}  // namespace Core
}  // namespace Rocket
