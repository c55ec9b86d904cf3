#!/bin/sh
# Stands in for JUCE's juceaide tool. The packaged binary needs a newer C
# library than this platform has, so the build is arranged never to call it.
echo "error: the build tried to run juceaide ($*); it must not be used here" >&2
exit 1
