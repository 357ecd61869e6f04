#!/bin/sh
# A door that never listens for its caller: the soak must name its node and end by its deadline.
exec sleep 600
