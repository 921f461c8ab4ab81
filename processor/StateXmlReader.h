#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <initializer_list>

// Limits of a saved state's text beyond well-formedness. The depth bounds the framework's
// recursive tree operations (copy, conversion to XML, writing, destruction). The other two
// bound the framework's own quadratic costs: every new name is inserted into its sorted
// global identifier pool, and a property or attribute is added to an element by a linear
// search of the ones already there. The names a save writes itself never count, so a
// state that passed is saved in a form that passes again.
namespace StateXmlLimits
{
constexpr int maximumDepth = 128; // the root element is at depth 1
constexpr int maximumForeignNames = 4096; // distinct element and attribute names
constexpr int maximumForeignAttributesPerElement = 64;
} // namespace StateXmlLimits

// The value tree of a saved state's text, a UTF-8 XML document: element names become types
// and attributes text properties in their order; text, comments, CDATA sections and
// processing instructions are dropped. Unlike the framework's conversion, an attribute whose
// name starts with "base64:" stays text too, so every attribute is saved again as it was read.
// An invalid tree when the text is not a well-formed document, has a document type
// declaration or exceeds a limit. `ownNames` are the names the plug-in writes into a state.
juce::ValueTree readStateXml (const char* text, size_t length, std::initializer_list<juce::Identifier> ownNames);
