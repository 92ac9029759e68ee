# The zoom, transform, layer-position and playback bars.
