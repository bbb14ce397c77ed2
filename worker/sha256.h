#pragma once

#include <QByteArray>
#include <QCryptographicHash>

#include <cstdint>
#include <optional>

// SHA-256 of a stream of bytes. Qt's own implementation is portable C at about 160 MB/s, which
// made hashing the largest cost of copying a small document; on processors with the SHA
// extensions (AMD since Zen, Intel since Ice Lake and Goldmont) the rounds run in hardware, several
// times faster. Same digests either way.
class Sha256
{
public:
    enum class Engine {
        Fastest, // the SHA instructions where this processor has them, else Qt's implementation
        Portable, // Qt's implementation
    };

    explicit Sha256(Engine engine = Engine::Fastest);

    // Whether Engine::Fastest runs on the SHA instructions here.
    static bool accelerated();

    void add(const char* data, qint64 size);
    void add(const QByteArray& data) { add(data.constData(), data.size()); }
    // The 32-byte digest of everything added; call once.
    QByteArray result();

private:
    void add_blocks(const unsigned char* data, qint64 blocks);

    bool m_accelerated;
    std::optional<QCryptographicHash> m_portable; // only where the SHA instructions are not used
    std::uint32_t m_state[8];
    unsigned char m_pending[64];
    int m_pending_size = 0;
    std::uint64_t m_length = 0;
};
