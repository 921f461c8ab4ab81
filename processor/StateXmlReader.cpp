#include "processor/StateXmlReader.h"

#include <expat.h>

#include <climits>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace
{
// Expat checks well-formedness and UTF-8 in one linear pass and never recurses per level;
// the tree is built from its callbacks with an explicit stack.
class TreeBuilder
{
public:
    TreeBuilder (XML_Parser p, std::initializer_list<juce::Identifier> ownNames) : parser (p)
    {
        for (const auto& name : ownNames)
            names.emplace (name.toString().toStdString(), Name { name, true });
    }

    juce::ValueTree takeResult()
    {
        if (refused || open.size() != 1)
            return {};

        return std::move (open.front());
    }

    static void XMLCALL startElement (void* self, const XML_Char* name, const XML_Char** attributes)
    {
        static_cast<TreeBuilder*> (self)->guarded ([&] (TreeBuilder& b) { b.start (name, attributes); });
    }

    static void XMLCALL endElement (void* self, const XML_Char*)
    {
        static_cast<TreeBuilder*> (self)->guarded ([] (TreeBuilder& b) { b.end(); });
    }

    static void XMLCALL startDoctype (void* self, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        static_cast<TreeBuilder*> (self)->refuse();
    }

    static void XMLCALL entityDeclaration (void* self, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                           const XML_Char*, const XML_Char*, const XML_Char*)
    {
        static_cast<TreeBuilder*> (self)->refuse();
    }

private:
    struct Name
    {
        juce::Identifier identifier;
        bool own = false;
    };

    // Nothing may unwind through the C parser: a failure inside a callback refuses the text.
    template <typename Action>
    void guarded (Action&& action) noexcept
    {
        if (refused)
            return;

        try
        {
            action (*this);
        }
        catch (...)
        {
            refuse();
        }
    }

    void refuse() noexcept
    {
        refused = true;
        XML_StopParser (parser, XML_FALSE);
    }

    const Name* intern (const XML_Char* text)
    {
        scratch.assign (text);

        if (auto found = names.find (scratch); found != names.end())
            return &found->second;

        if (++foreignNames > StateXmlLimits::maximumForeignNames)
            return nullptr;

        const juce::Identifier identifier (juce::String::fromUTF8 (text));
        return &names.emplace (scratch, Name { identifier, false }).first->second;
    }

    void start (const XML_Char* name, const XML_Char** attributes)
    {
        if ((int) open.size() >= StateXmlLimits::maximumDepth)
            return refuse();

        const auto* type = intern (name);

        if (type == nullptr)
            return refuse();

        juce::ValueTree element (type->identifier);
        int foreignAttributes = 0;

        for (auto** attribute = attributes; *attribute != nullptr; attribute += 2)
        {
            const auto* attributeName = intern (attribute[0]);

            if (attributeName == nullptr
                || (! attributeName->own
                    && ++foreignAttributes > StateXmlLimits::maximumForeignAttributesPerElement))
                return refuse();

            element.setProperty (attributeName->identifier, juce::String::fromUTF8 (attribute[1]), nullptr);
        }

        open.push_back (std::move (element));
    }

    // An element joins its parent when it closes, while the parent has no parent of its own
    // yet: the framework's checks and notifications on adding a child walk up the ancestors.
    void end()
    {
        if (open.size() < 2)
            return;

        auto element = std::move (open.back());
        open.pop_back();
        open.back().appendChild (element, nullptr);
    }

    XML_Parser parser;
    std::vector<juce::ValueTree> open; // the root first
    std::unordered_map<std::string, Name> names;
    std::string scratch;
    int foreignNames = 0;
    bool refused = false;
};

struct ParserDeleter
{
    void operator() (XML_Parser parser) const noexcept { XML_ParserFree (parser); }
};
} // namespace

juce::ValueTree readStateXml (const char* text, size_t length, std::initializer_list<juce::Identifier> ownNames)
{
    if (text == nullptr || length == 0 || length > (size_t) INT_MAX)
        return {};

    // The blob's text is UTF-8 whatever its declaration says.
    const std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserDeleter> parser (XML_ParserCreate ("UTF-8"));

    if (parser == nullptr)
        return {};

    TreeBuilder builder (parser.get(), ownNames);
    XML_SetUserData (parser.get(), &builder);
    XML_SetElementHandler (parser.get(), TreeBuilder::startElement, TreeBuilder::endElement);
    XML_SetStartDoctypeDeclHandler (parser.get(), TreeBuilder::startDoctype);
    XML_SetEntityDeclHandler (parser.get(), TreeBuilder::entityDeclaration);

    // One call with the whole text: Expat's cost stays linear in its length.
    if (XML_Parse (parser.get(), text, (int) length, XML_TRUE) != XML_STATUS_OK)
        return {};

    return builder.takeResult();
}
