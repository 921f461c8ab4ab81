# Reject a JUCEPrivateData trailer in a VST3 state whose size exceeds the state itself;
# JUCE 7.0.5 subtracts it unchecked and hands the plug-in a size beyond the bytes read.
# Applied to an LF copy of the installed juce_VST3_Wrapper.cpp by cmake/PatchedVst3Wrapper.cmake.
# Each text is taken exactly as written, to the closing bracket.

korvalent_juce_change(
# expected:
[==[
                             sizeof (uint64));

                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);
                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);

                if (privateDataSize > 0)
]==]
# replacement:
[==[
                             sizeof (uint64));

                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);

                // The size comes from the stream: a trailer claiming more bytes than the
                // state holds is corrupt, and trusting it would read past the buffer.
                const auto trailerSize = jucePrivDataIdentifierSize + 2 * sizeof (uint64);

                if (size < trailerSize || privateDataSize > size - trailerSize)
                    return;

                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);

                if (privateDataSize > 0)
]==])
