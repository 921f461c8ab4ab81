# Guard the resize call that JUCE 7.0.5's X11 window embedding queues for every ConfigureNotify
# of a window it may not resize: nothing cancelled it when the embedding component was deleted,
# so a host window closed soon after a resize ran it on freed memory.
# Applied to an LF copy of the installed juce_linux_XEmbedComponent.cpp by
# cmake/PatchedXEmbedComponent.cmake. Each text is taken exactly as written, to the closing bracket.

korvalent_juce_change(
# expected:
[==[
                    if (allowResize)
                        configureNotify();
                    else
                        MessageManager::callAsync ([this] {componentMovedOrResized (owner, true, true);});

                    return true;

]==]
# replacement:
[==[
                    if (allowResize)
                        configureNotify();
                    else
                    {
                        // The owner, and this object with it, may be gone before the call runs: a host
                        // closing its plug-in window soon after a resize. Only JUCE's plug-in hosting,
                        // built for the tests, embeds windows; the shipped plug-in never runs this.
                        MessageManager::callAsync ([this, safeOwner = Component::SafePointer<Component> (&owner)]
                        {
                            if (safeOwner != nullptr)
                                componentMovedOrResized (owner, true, true);
                        });
                    }

                    return true;

]==])
