#!/usr/bin/env python3
"""Reads the pages of an HTML export folder with html5lib, as a browser would, and prints what
they link to: one line per anchor with an href, "A<TAB>page<TAB>href<TAB>target<TAB>text" (the
href percent-decoded), and one per comment, "C<TAB>page<TAB>data" (percent-decoded), in document
order, pages by name.  Newlines in texts print as "\\n".

    check_links.py FOLDER
"""
import os
import sys
import urllib.parse

import html5lib


def walk(node, page, out):
    for child in node.childNodes:
        if child.nodeType == child.COMMENT_NODE:
            out.append("C\t%s\t%s" % (page, urllib.parse.unquote(child.data)))
        elif child.nodeType == child.ELEMENT_NODE:
            if child.tagName == "a" and child.hasAttribute("href"):
                text = "".join(t.data for t in text_nodes(child))
                out.append("A\t%s\t%s\t%s\t%s" % (page, urllib.parse.unquote(child.getAttribute("href")),
                                                  child.getAttribute("target"), text))
            walk(child, page, out)


def text_nodes(node):
    for child in node.childNodes:
        if child.nodeType == child.TEXT_NODE:
            yield child
        elif child.nodeType == child.ELEMENT_NODE:
            yield from text_nodes(child)


def main(argv):
    folder = argv[1]
    out = []
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".html"):
            continue
        with open(os.path.join(folder, name), encoding="cp1252") as f:
            document = html5lib.parse(f.read(), treebuilder="dom")
        walk(document, name, out)
    for line in out:
        print(line.replace("\n", "\\n"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
