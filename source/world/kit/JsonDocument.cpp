#include "world/kit/JsonDocument.h"

#include <cstring>
#include <vector>

namespace plinkton::world
{
namespace
{
    using Json = nlohmann::json;

    // The binary value's subtype that marks a long integer literal; its bytes are the double.
    constexpr std::uint8_t longIntegerSubtype = 0x4c;

    bool isIntegerText (const std::string& text) noexcept
    {
        return text.find_first_of (".eE") == std::string::npos;
    }

    // Builds the document from the parser's events, as the library's own DOM parser does: a stack
    // of the open arrays and objects, each value going into the innermost one (or becoming the
    // root). Pointers into an open container stay valid because it only grows once its open
    // child has closed.
    class DocumentBuilder
    {
    public:
        explicit DocumentBuilder (Json& rootToFill) : root (rootToFill) {}

        bool null() { return add (nullptr); }
        bool boolean (bool value) { return add (value); }
        bool number_integer (Json::number_integer_t value) { return add (value); }
        bool number_unsigned (Json::number_unsigned_t value) { return add (value); }
        bool string (Json::string_t& value) { return add (value); }
        bool binary (Json::binary_t& value) { return add (value); }

        bool number_float (Json::number_float_t value, const Json::string_t& text)
        {
            if (! isIntegerText (text))
                return add (value);

            std::vector<std::uint8_t> bytes (sizeof (value));
            std::memcpy (bytes.data(), &value, sizeof (value));
            return add (Json::binary (std::move (bytes), longIntegerSubtype));
        }

        bool start_object (std::size_t) { return open (Json::value_t::object); }
        bool start_array (std::size_t) { return open (Json::value_t::array); }
        bool end_object() { return close(); }
        bool end_array() { return close(); }

        bool key (Json::string_t& name)
        {
            pendingKey = name;
            return true;
        }

        bool parse_error (std::size_t, const std::string&, const nlohmann::detail::exception& problem)
        {
            message = problem.what();

            // "[json.exception.parse_error.101] parse error at line 1, column 2: ..." without its tag.
            if (const auto tagEnd = message.find ("] "); message.rfind ("[json.exception.", 0) == 0 && tagEnd != std::string::npos)
                message.erase (0, tagEnd + 2);

            // The message quotes the bytes last read, which need not be UTF-8: only ASCII passes.
            for (auto& c : message)
                if (static_cast<unsigned char> (c) >= 0x80 || static_cast<unsigned char> (c) < 0x20)
                    c = '?';

            return false;
        }

        std::string message;

    private:
        Json& root;
        std::vector<Json*> openContainers;
        std::string pendingKey;

        Json* place (Json&& value)
        {
            if (openContainers.empty())
            {
                root = std::move (value);
                return &root;
            }

            auto& container = *openContainers.back();

            if (container.is_array())
            {
                container.push_back (std::move (value));
                return &container.back();
            }

            // A repeated key keeps its last value.
            auto& slot = container[pendingKey];
            slot = std::move (value);
            return &slot;
        }

        template <typename Value>
        bool add (Value&& value)
        {
            place (Json (std::forward<Value> (value)));
            return true;
        }

        bool open (Json::value_t kind)
        {
            if (static_cast<int> (openContainers.size()) >= JsonDocument::maxDepth)
            {
                message = "nesting deeper than " + std::to_string (JsonDocument::maxDepth) + " levels";
                return false;
            }

            openContainers.push_back (place (Json (kind)));
            return true;
        }

        bool close()
        {
            openContainers.pop_back();
            return true;
        }
    };
} // namespace

bool JsonDocument::parse (const juce::String& text, juce::String& error)
{
    root = nullptr;
    DocumentBuilder builder (root);
    const char* utf8 = text.toRawUTF8();

    // Not strict: what follows the root value is never read.
    if (Json::sax_parse (utf8, utf8 + std::strlen (utf8), &builder, Json::input_format_t::json, false))
        return true;

    error = juce::String (builder.message.c_str());
    root = nullptr;
    return false;
}

bool JsonDocument::isLongInteger (const nlohmann::json& value) noexcept
{
    return value.is_binary() && value.get_binary().has_subtype() && value.get_binary().subtype() == longIntegerSubtype
        && value.get_binary().size() == sizeof (double);
}

double JsonDocument::longIntegerValue (const nlohmann::json& value) noexcept
{
    double d = 0.0;

    if (isLongInteger (value))
        std::memcpy (&d, value.get_binary().data(), sizeof (d));

    return d;
}
} // namespace plinkton::world
