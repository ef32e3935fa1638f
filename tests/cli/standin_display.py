# A stand-in X display for tests: listens in the abstract name space, as an X server does, on the first free
# display number from 4242 on, writes that number to the file named by its argument, then takes each
# connection and closes it (a window toolkit then gives up at once). Runs until it is killed.
import os
import socket
import sys

for number in range(4242, 4342):
    s = socket.socket(socket.AF_UNIX)
    try:
        s.bind("\0/tmp/.X11-unix/X%d" % number)
        break
    except OSError:
        s.close()
s.listen(16)
open(sys.argv[1] + ".tmp", "w").write("%d\n" % number)
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
while True:
    connection, _ = s.accept()
    connection.close()
