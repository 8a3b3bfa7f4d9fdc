// Text .x files: a tokenizer and a recursive reader of the objects a mesh needs; see XParser.h.
//
// The text form separates list items with ',' and ends values and lists with ';', but exporters are
// loose about both, so values are read in sequence with the separators between them skipped. A count
// is trusted only as far as the values that follow it: running into a brace, a name or the end
// before the count is reached is a parse error, and nothing is reserved beyond what the bytes left
// could hold.

#include "platform/d3dx/detail/XParser.h"

#include <charconv>    // Required for: std::from_chars
#include <cmath>       // Required for: std::isfinite
#include <cstring>     // Required for: memcmp
#include <map>         // Required for: std::map
#include <string_view> // Required for: std::string_view

#include "platform/d3dx/Result.h" // Required for: result codes

namespace dx::detail
{

namespace
{

// Object refuses a depth of MaxDepth or more, and Mesh refuses a child at depth + 1 >= MaxDepth.
// With top-level objects at depth 0, nesting is therefore bounded, and SkipBody counts braces
// without recursing, so skipped objects are never bounded by it.
constexpr int MaxDepth = 64; // nested objects; deeper files are refused rather than risk the stack

// A token is a kind plus a view into the caller's bytes, so it is valid only while that buffer
// lives. The text of a String or Guid leaves out its quotes or angle brackets, and End and Bad
// carry empty text.
struct Token
{
    enum Kind
    {
        Word,
        String,
        Open,
        Close,
        Separator, // ',' or ';'
        Guid,
        Bracket, // '[' or ']' (templates only)
        End,
        Bad, // an unterminated string or GUID
    };
    Kind kind = End;
    std::string_view text;
};

// A one-token lookahead scanner over [begin, end). Peek scans at most once until Next consumes the
// cached token.
class Lexer
{
public:
    Lexer(const char* begin, const char* end) : p_(begin), end_(end) {}

    // The returned reference points at the cache, which the next Scan overwrites. Callers that
    // keep a token across further lexer calls copy it, as the readers do with `const Token t`.
    const Token& Peek()
    {
        if (!hasPeek_)
        {
            peek_ = Scan();
            hasPeek_ = true;
        }
        return peek_;
    }

    // Next hands out the peeked token if there is one, else scans a fresh one, and clears the
    // cache either way.
    Token Next()
    {
        Peek();
        hasPeek_ = false;
        return peek_;
    }

    // Counts the bytes not yet scanned, so the bytes of a peeked token are already excluded. Room
    // uses this as the upper bound on how many values can still follow.
    size_t Remaining() const { return static_cast<size_t>(end_ - p_); }

private:
    static bool IsSpace(char c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    }
    static bool IsDelimiter(char c)
    {
        return IsSpace(c) || c == '{' || c == '}' || c == ',' || c == ';' || c == '"' || c == '<' ||
               c == '>' || c == '[' || c == ']';
    }

    // Skips spaces, NUL bytes and comments, then classifies one token by its first character.
    Token Scan()
    {
        for (;;)
        {
            while (p_ < end_ && (IsSpace(*p_) || *p_ == '\0'))
                ++p_;
            // Both '#' and '//' comments run to the end of the line. The loop repeats so that
            // consecutive comment lines and blank lines are all skipped before a token starts.
            if (p_ < end_ && (*p_ == '#' || (*p_ == '/' && p_ + 1 < end_ && p_[1] == '/')))
            {
                while (p_ < end_ && *p_ != '\n' && *p_ != '\r')
                    ++p_;
                continue;
            }
            break;
        }
        if (p_ >= end_)
            return Token{Token::End, {}};
        const char* start = p_;
        switch (*p_)
        {
        case '{':
            ++p_;
            return Token{Token::Open, {start, 1}};
        case '}':
            ++p_;
            return Token{Token::Close, {start, 1}};
        case ',':
        case ';':
            ++p_;
            return Token{Token::Separator, {start, 1}};
        case '[':
        case ']':
            ++p_;
            return Token{Token::Bracket, {start, 1}};
        // Quoted strings and GUIDs have no escapes and may span lines. For `"a.bmp"`, start is at
        // the first quote and p_ ends just past the second, giving a length of 7 - 2 = 5.
        case '"':
        case '<':
        {
            const char close = *p_ == '"' ? '"' : '>';
            ++p_;
            while (p_ < end_ && *p_ != close)
                ++p_;
            // An unterminated string or GUID consumes the rest of the input and becomes Bad.
            // SkipBody and FinishObject turn Bad into ParseError, and Run reaches it through its
            // final branch.
            if (p_ >= end_)
                return Token{Token::Bad, {}};
            ++p_;
            return Token{close == '"' ? Token::String : Token::Guid,
                         {start + 1, static_cast<size_t>(p_ - start - 2)}};
        }
        case '>':
            ++p_;
            return Token{Token::Bad, {}};
        // Everything else, up to a delimiter, is a Word. Names, keywords and numbers such as
        // "-1.5e3" all take this form, and Uint and Float convert them later.
        default:
            while (p_ < end_ && !IsDelimiter(*p_) && *p_ != '\0')
                ++p_;
            return Token{Token::Word, {start, static_cast<size_t>(p_ - start)}};
        }
    }

    const char* p_;
    const char* end_;
    Token peek_;
    bool hasPeek_ = false;
};

// ASCII-only, case-insensitive comparison: "frame" and "FRAME" both match "Frame". Differing
// lengths fail at once.
bool SameName(std::string_view a, const char* b)
{
    const size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
    {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// A recursive-descent reader that appends frames and meshes to scene_ as it goes. Each method
// returns false only after Fail has recorded an error, and every caller returns at once, so the
// first failure ends the whole parse.
class Reader
{
public:
    Reader(const char* begin, const char* end, XScene& scene) : lex_(begin, end), scene_(scene) {}

    // Run reads top-level items until End and returns Ok unless an error was recorded. Separators,
    // references and template definitions are consumed without effect, and each other Word starts
    // a data object at depth 0.
    gfx::HResult Run()
    {
        for (;;)
        {
            const Token t = lex_.Peek();
            if (t.kind == Token::End)
                return error_;
            if (t.kind == Token::Separator)
                lex_.Next();
            else if (t.kind == Token::Open) // a reference at the top: nothing to place
            {
                lex_.Next();
                if (!SkipBody())
                    return error_;
            }
            else if (t.kind == Token::Word && SameName(t.text, "template"))
            {
                lex_.Next();
                // A template must look like `template Name {`. Its body, including its GUID and
                // member lines, is skipped whole.
                if (lex_.Next().kind != Token::Word || lex_.Next().kind != Token::Open)
                    Fail(Result::ParseError);
                if (gfx::Failed(error_) || !SkipBody())
                    return error_;
            }
            else if (t.kind == Token::Word)
            {
                if (!Object(-1, 0))
                    return error_;
            }
            else
            {
                Fail(Result::ParseError);
                return error_;
            }
        }
    }

private:
    // Only the first error is kept, so a ParseError caused by an earlier InvalidData cannot
    // replace it. Returning false lets callers write `return Fail(...)`.
    bool Fail(gfx::HResult r)
    {
        if (error_ == gfx::Result::Ok)
            error_ = r;
        return false;
    }

    // The rest of an object whose '{' has been read, nested objects included.
    bool SkipBody()
    {
        // A string holding a brace is a single token, so it does not change the depth count.
        int depth = 1;
        while (depth > 0)
        {
            const Token t = lex_.Next();
            if (t.kind == Token::End || t.kind == Token::Bad)
                return Fail(Result::ParseError);
            if (t.kind == Token::Open)
                ++depth;
            else if (t.kind == Token::Close)
                --depth;
        }
        return true;
    }

    void SkipSeparators()
    {
        while (lex_.Peek().kind == Token::Separator)
            lex_.Next();
    }

    // Header of a data object: type, optional name, optional GUID, '{'. The type has been peeked.
    bool ObjectHeader(std::string_view& type, std::string_view& name)
    {
        type = lex_.Next().text;
        name = {};
        if (lex_.Peek().kind == Token::Word)
            name = lex_.Next().text;
        if (lex_.Peek().kind == Token::Guid)
            lex_.Next();
        if (lex_.Next().kind != Token::Open)
            return Fail(Result::ParseError);
        return true;
    }

    // std::from_chars for an unsigned type accepts no sign. A value above 4294967295 gives
    // out_of_range, and the whole token must be consumed, so "3.5" or "12abc" fail with
    // ParseError.
    bool Uint(uint32_t& value)
    {
        SkipSeparators();
        const Token t = lex_.Next();
        if (t.kind != Token::Word)
            return Fail(Result::ParseError);
        const auto [end, ec] = std::from_chars(t.text.data(), t.text.data() + t.text.size(), value);
        if (ec != std::errc() || end != t.text.data() + t.text.size())
            return Fail(Result::ParseError);
        return true;
    }

    // A leading '+' is removed because from_chars does not accept it. "inf" and "nan" do parse,
    // but isfinite refuses them.
    bool Float(float& value)
    {
        SkipSeparators();
        const Token t = lex_.Next();
        if (t.kind != Token::Word)
            return Fail(Result::ParseError);
        std::string_view text = t.text;
        if (!text.empty() && text[0] == '+')
            text.remove_prefix(1);
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
            return Fail(Result::ParseError);
        return true;
    }

    bool Vector3(math::Vector3& v) { return Float(v.x) && Float(v.y) && Float(v.z); }

    // Room to reserve for `count` items of at least `bytesEach` bytes of text each.
    size_t Room(uint32_t count, size_t bytesEach) const
    {
        // Room bounds the reservation by the text left. For example, a count of 1000000 with 600
        // bytes left at 6 bytes each reserves only 100. The vector still grows if more values
        // really follow.
        const size_t most = lex_.Remaining() / bytesEach;
        return count < most ? count : most;
    }

    // After the values of an object: child objects skipped up to its '}'.
    bool FinishObject()
    {
        // Values the reader does not use, such as extra members after the ones it read, are
        // skipped as tokens. Nested objects are skipped by brace depth up to the object's own '}'.
        for (;;)
        {
            const Token t = lex_.Next();
            switch (t.kind)
            {
            case Token::Close:
                return true;
            case Token::Open:
                if (!SkipBody())
                    return false;
                break;
            case Token::End:
            case Token::Bad:
                return Fail(Result::ParseError);
            default:
                break;
            }
        }
    }

    // Dispatches on the type case-insensitively after reading the header. `frame` is the index of
    // the enclosing frame, which new frames and meshes record. Unknown types are skipped whole.
    bool Object(int frame, int depth)
    {
        if (depth >= MaxDepth)
            return Fail(Result::ParseError);
        std::string_view type, name;
        if (!ObjectHeader(type, name))
            return false;
        if (SameName(type, "Frame"))
            return Frame(frame, depth);
        if (SameName(type, "Mesh"))
            return Mesh(frame, depth);
        if (SameName(type, "Material"))
        {
            XMaterial m;
            // A Material outside a mesh's material list is read only so that a named one can be
            // found by later `{ name }` references. The local copy is then discarded.
            return Material(m, name);
        }
        return SkipBody();
    }

    // A frame's body may hold separators, references, one or more FrameTransformMatrix objects,
    // and nested objects, which become its children.
    bool Frame(int parent, int depth)
    {
        XFrame f;
        math::MatrixIdentity(&f.local);
        f.parent = parent;
        const int index = static_cast<int>(scene_.frames.size());
        // The frame is appended before its children are read. Its index is therefore fixed and is
        // always smaller than the index of any frame nested in it.
        scene_.frames.push_back(f);
        for (;;)
        {
            const Token t = lex_.Peek();
            if (t.kind == Token::Close)
            {
                lex_.Next();
                return true;
            }
            if (t.kind == Token::Separator)
                lex_.Next();
            else if (t.kind == Token::Open) // a reference to an object defined elsewhere
            {
                lex_.Next();
                if (!SkipBody())
                    return false;
            }
            else if (t.kind == Token::Word && SameName(t.text, "FrameTransformMatrix"))
            {
                std::string_view type, name;
                math::Matrix m;
                if (!ObjectHeader(type, name))
                    return false;
                // The 16 values fill the matrix row by row: i = 5 goes to m[1][1], and i = 12 goes
                // to m[3][0].
                for (int i = 0; i < 16; ++i)
                    if (!Float(m.m[i / 4][i % 4]))
                        return false;
                if (!FinishObject())
                    return false;
                scene_.frames[index].local = m;
            }
            else if (t.kind == Token::Word)
            {
                if (!Object(index, depth + 1))
                    return false;
            }
            else
                return Fail(Result::ParseError);
        }
    }

    // Reads positions, then faces, then mesh children. Every corner index must be below the number
    // of positions already read, and each face needs at least 3 corners, otherwise the result is
    // InvalidData.
    bool Mesh(int frame, int depth)
    {
        XMesh mesh;
        mesh.frame = frame;
        uint32_t count = 0;
        if (!Uint(count))
            return false;
        // Six bytes is the least text a position can take: one character and one separator for
        // each of its three floats.
        mesh.positions.reserve(Room(count, 6));
        for (uint32_t i = 0; i < count; ++i)
        {
            math::Vector3 p;
            if (!Vector3(p))
                return false;
            mesh.positions.push_back(p);
        }
        uint32_t faces = 0;
        if (!Uint(faces))
            return false;
        mesh.faceStart.reserve(Room(faces, 8));
        for (uint32_t f = 0; f < faces; ++f)
        {
            uint32_t n = 0;
            if (!Uint(n))
                return false;
            if (n < 3)
                return Fail(Result::InvalidData);
            // faceStart records each face's offset into corners. For faces "3;0,1,2;" and
            // "4;0,2,3,4;", faceStart is {0,3} and corners holds 7 entries, so CornerCount(1) is 7
            // - 3 = 4.
            mesh.faceStart.push_back(static_cast<uint32_t>(mesh.corners.size()));
            for (uint32_t k = 0; k < n; ++k)
            {
                uint32_t index = 0;
                if (!Uint(index))
                    return false;
                if (index >= mesh.positions.size())
                    return Fail(Result::InvalidData);
                mesh.corners.push_back(index);
            }
        }

        // Mesh children are read here rather than through Object, so only the three kinds below
        // are used. Any other kind, a Frame included, is skipped whole.
        for (;;)
        {
            const Token t = lex_.Peek();
            if (t.kind == Token::Close)
            {
                lex_.Next();
                break;
            }
            if (t.kind == Token::Separator)
            {
                lex_.Next();
                continue;
            }
            if (t.kind == Token::Open)
            {
                lex_.Next();
                if (!SkipBody())
                    return false;
                continue;
            }
            if (t.kind != Token::Word || depth + 1 >= MaxDepth)
                return Fail(Result::ParseError);
            std::string_view type, name;
            if (!ObjectHeader(type, name))
                return false;
            bool ok;
            if (SameName(type, "MeshNormals"))
                ok = Normals(mesh);
            else if (SameName(type, "MeshTextureCoords"))
                ok = TextureCoords(mesh);
            else if (SameName(type, "MeshMaterialList"))
                ok = MaterialList(mesh);
            else
                ok = SkipBody();
            if (!ok)
                return false;
        }
        // The mesh is appended only once it is complete. A failure anywhere above leaves it out of
        // scene_.meshes.
        scene_.meshes.push_back(std::move(mesh));
        return true;
    }

    // Normal faces must match the mesh face for face. normalIndex therefore ends up with exactly
    // one entry per corner, in the same order as corners.
    bool Normals(XMesh& mesh)
    {
        uint32_t count = 0;
        if (!Uint(count))
            return false;
        // Clearing here means that a second MeshNormals replaces the first instead of adding to
        // it.
        mesh.normals.clear();
        mesh.normals.reserve(Room(count, 6));
        for (uint32_t i = 0; i < count; ++i)
        {
            math::Vector3 n;
            if (!Vector3(n))
                return false;
            mesh.normals.push_back(n);
        }
        uint32_t faces = 0;
        if (!Uint(faces))
            return false;
        if (faces != mesh.faceStart.size())
            return Fail(Result::InvalidData);
        mesh.normalIndex.clear();
        mesh.normalIndex.reserve(mesh.corners.size());
        for (uint32_t f = 0; f < faces; ++f)
        {
            uint32_t n = 0;
            if (!Uint(n))
                return false;
            if (n != mesh.CornerCount(f))
                return Fail(Result::InvalidData);
            for (uint32_t k = 0; k < n; ++k)
            {
                uint32_t index = 0;
                if (!Uint(index))
                    return false;
                if (index >= mesh.normals.size())
                    return Fail(Result::InvalidData);
                mesh.normalIndex.push_back(index);
            }
        }
        return FinishObject();
    }

    // The count must equal the number of positions, which yields one uv per position. That makes
    // the reservation below bounded by values already read.
    bool TextureCoords(XMesh& mesh)
    {
        uint32_t count = 0;
        if (!Uint(count))
            return false;
        if (count != mesh.positions.size())
            return Fail(Result::InvalidData);
        mesh.uvs.clear();
        mesh.uvs.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            math::Vector2 uv;
            if (!Float(uv.x) || !Float(uv.y))
                return false;
            mesh.uvs.push_back(uv);
        }
        return FinishObject();
    }

    // The header gives the material count, then the number of face indices, then one material
    // index per face. The materials follow as inline Material objects or as `{ name }` references.
    bool MaterialList(XMesh& mesh)
    {
        uint32_t count = 0, indices = 0;
        if (!Uint(count) || !Uint(indices))
            return false;
        const size_t faces = mesh.faceStart.size();
        if (indices > faces)
            return Fail(Result::InvalidData);
        mesh.faceMaterial.clear();
        mesh.faceMaterial.reserve(faces);
        for (uint32_t i = 0; i < indices; ++i)
        {
            uint32_t m = 0;
            if (!Uint(m))
                return false;
            if (m >= count)
                return Fail(Result::InvalidData);
            mesh.faceMaterial.push_back(m);
        }
        // Fewer indices than faces: the last one holds for the rest.
        const uint32_t last = mesh.faceMaterial.empty() ? 0 : mesh.faceMaterial.back();
        // With faces but no materials, only an empty index list is accepted. The list is then
        // closed early, which leaves faceMaterial empty and hasMaterialList false. Otherwise, for
        // example, 5 faces with indices 1,0 become {1,0,0,0,0}.
        if (faces > 0 && count == 0)
            return indices == 0 ? FinishObject() : Fail(Result::InvalidData);
        mesh.faceMaterial.resize(faces, last);

        mesh.materials.clear();
        for (;;)
        {
            const Token t = lex_.Peek();
            if (t.kind == Token::Close)
            {
                lex_.Next();
                break;
            }
            if (t.kind == Token::Separator)
            {
                lex_.Next();
                continue;
            }
            // A reference must name a Material already read, at the top level or earlier in a
            // list, because named_ holds only those.
            if (t.kind == Token::Open) // { name }: a material defined before
            {
                lex_.Next();
                const Token ref = lex_.Next();
                if (ref.kind != Token::Word)
                    return Fail(Result::ParseError);
                if (lex_.Peek().kind == Token::Guid)
                    lex_.Next();
                if (lex_.Next().kind != Token::Close)
                    return Fail(Result::ParseError);
                // The lookup is an exact, case-sensitive std::map match, unlike the type names
                // compared with SameName.
                const auto it = named_.find(std::string(ref.text));
                if (it == named_.end())
                    return Fail(Result::InvalidData);
                mesh.materials.push_back(it->second);
                continue;
            }
            if (t.kind != Token::Word)
                return Fail(Result::ParseError);
            std::string_view type, name;
            if (!ObjectHeader(type, name))
                return false;
            if (SameName(type, "Material"))
            {
                XMaterial m;
                if (!Material(m, name))
                    return false;
                mesh.materials.push_back(std::move(m));
            }
            else if (!SkipBody())
                return false;
        }
        // References and inline materials together must equal the declared count. hasMaterialList
        // is true only when at least one material was read.
        if (mesh.materials.size() != count)
            return Fail(Result::InvalidData);
        mesh.hasMaterialList = count > 0;
        return true;
    }

    // A Material whose '{' has been read; a named one is remembered for later references.
    bool Material(XMaterial& m, std::string_view name)
    {
        // Reads 11 floats in file order: diffuse RGBA, power, specular RGB and emissive RGB.
        gfx::Material& d = m.material;
        if (!Float(d.Diffuse.r) || !Float(d.Diffuse.g) || !Float(d.Diffuse.b) || !Float(d.Diffuse.a) ||
            !Float(d.Power) || !Float(d.Specular.r) || !Float(d.Specular.g) || !Float(d.Specular.b) ||
            !Float(d.Emissive.r) || !Float(d.Emissive.g) || !Float(d.Emissive.b))
            return false;
        // The file gives no alpha for specular or emissive, so both are set to 1.
        d.Specular.a = 1.0f;
        d.Emissive.a = 1.0f;
        for (;;)
        {
            const Token t = lex_.Peek();
            if (t.kind == Token::Close)
            {
                lex_.Next();
                break;
            }
            if (t.kind == Token::Separator)
            {
                lex_.Next();
                continue;
            }
            if (t.kind == Token::Open)
            {
                lex_.Next();
                if (!SkipBody())
                    return false;
                continue;
            }
            if (t.kind != Token::Word)
                return Fail(Result::ParseError);
            std::string_view type, childName;
            if (!ObjectHeader(type, childName))
                return false;
            // Only TextureFilename is used, and its value must be a quoted string. A later
            // TextureFilename overwrites an earlier one.
            if (SameName(type, "TextureFilename"))
            {
                SkipSeparators();
                const Token s = lex_.Next();
                if (s.kind != Token::String)
                    return Fail(Result::ParseError);
                m.hasTexture = true;
                m.texture.assign(s.text);
                if (!FinishObject())
                    return false;
            }
            else if (!SkipBody())
                return false;
        }
        // The material is stored after its children, so the stored copy includes its texture. A
        // later material with the same name replaces the earlier one.
        if (!name.empty())
            named_[std::string(name)] = m;
        return true;
    }

    Lexer lex_;
    // This is the caller's scene, and the reader only appends to it.
    XScene& scene_;
    // Holds the first failure recorded by Fail, or Ok.
    gfx::HResult error_ = gfx::Result::Ok;
    // Named materials, kept by value and keyed by their exact name, for `{ name }` references in
    // later material lists.
    std::map<std::string, XMaterial> named_;
};

} // namespace

// The 16-byte header is four 4-character fields: magic, version, format and float size. Each is
// checked in that order, and the first mismatch decides the result code.
gfx::HResult ParseXFile(const uint8_t* data, size_t size, XScene& scene)
{
    // The scene is reset first, so a header failure leaves it empty. After a parse error it may
    // hold what was read before the error.
    scene = XScene{};
    if (!data || size < 16 || std::memcmp(data, "xof ", 4) != 0)
        return Result::BadFileType;
    if (std::memcmp(data + 4, "0302", 4) != 0 && std::memcmp(data + 4, "0303", 4) != 0)
        return Result::BadFileVersion;
    if (std::memcmp(data + 8, "txt ", 4) != 0) // binary ("bin ") and compressed ("tzip", "bzip") files
        return Result::BadFileType;
    // Both 32-bit and 64-bit float sizes are accepted, since the text values are parsed into float
    // the same way either way.
    if (std::memcmp(data + 12, "0032", 4) != 0 && std::memcmp(data + 12, "0064", 4) != 0)
        return Result::BadFileFloatSize;
    const char* text = reinterpret_cast<const char*>(data);
    // Tokenizing starts just past the header and ends at size, so the text needs no terminating
    // NUL.
    Reader reader(text + 16, text + size, scene);
    return reader.Run();
}

} // namespace dx::detail
