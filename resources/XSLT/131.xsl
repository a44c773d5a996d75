<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE xsl:stylesheet [
  <!ENTITY catts "@id|@class|@title|@xml:lang">
  <!ENTITY cncatts "@id|@title|@xml:lang">
]>
<!-- DTBook 2005 to XHTML 1.0: the page the text view shows for a DTBook book. Element
     ids are kept so that synchronisation references resolve; DTBook structures become
     div and span elements whose class names the element. -->
<xsl:stylesheet version="1.0"
    xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
    xmlns:out="http://www.w3.org/1999/XSL/Transform"
    xmlns:dtb="http://www.daisy.org/z3986/2005/dtbook/"
    xmlns:d="urn:tomeglider:stylesheet-documentation"
    xmlns:m="http://www.w3.org/1998/Math/MathML"
    xmlns="http://www.w3.org/1999/xhtml"
    exclude-result-prefixes="d dtb m out">

  <d:doc>
    <d:revision number="1.7" date="2005-10-06T12:31:28.0Z"/>
  </d:doc>

  <xsl:strip-space elements="*"/>
  <xsl:preserve-space elements="code samp "/>

  <xsl:output method="xml" encoding="utf-8" indent="yes"
      doctype-public="-//W3C//DTD XHTML 1.0 Strict//EN"
      doctype-system="http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd"/>

  <!-- Structure and head -->

  <xsl:template match="dtb:dtbook | dtb:dtbook3">
    <html>
      <xsl:copy-of select="@xml:lang|@dir"/>
      <xsl:comment>DAISY dtb 2005 -> XHTML 1.0 transform, rev: 1.7 date: 2005-10-06T12:31:28.0Z</xsl:comment>
      <xsl:apply-templates/>
    </html>
  </xsl:template>

  <xsl:template match="dtb:head">
    <head>
      <title>
        <xsl:choose>
          <xsl:when test="dtb:meta[@name='dc:Title']">
            <xsl:value-of select="dtb:meta[@name='dc:Title']/@content"/>
          </xsl:when>
          <xsl:when test="dtb:title">
            <xsl:value-of select="dtb:title"/>
          </xsl:when>
          <xsl:otherwise>
            <xsl:value-of select="/dtb:dtbook/dtb:book/dtb:frontmatter/dtb:doctitle"/>
          </xsl:otherwise>
        </xsl:choose>
      </title>
      <xsl:if test="not(dtb:meta[@name='dc:Creator'])">
        <meta name="dc:Creator" content="{/dtb:dtbook/dtb:book/dtb:frontmatter/dtb:docauthor}"/>
      </xsl:if>
      <xsl:apply-templates/>
    </head>
  </xsl:template>

  <xsl:template match="dtb:meta">
    <meta><xsl:copy-of select="@*"/></meta>
  </xsl:template>

  <xsl:template match="dtb:link">
    <link><xsl:copy-of select="@*"/></link>
  </xsl:template>

  <!-- The head's title went into the page title; nothing else of the head is shown. -->
  <xsl:template match="dtb:head/dtb:title | dtb:head/dtb:author"/>
  <xsl:template match="dtb:head/*" priority="-0.2"/>

  <xsl:template match="dtb:book">
    <body><xsl:copy-of select="@id"/><xsl:apply-templates/></body>
  </xsl:template>

  <!-- Block structures -->

  <xsl:template match="dtb:frontmatter | dtb:level1 | dtb:level2 | dtb:level3 | dtb:level4 | dtb:level5
                       | dtb:level6 | dtb:level | dtb:address | dtb:bridgehead | dtb:annotation | dtb:sidebar">
    <div class="{local-name()}"><xsl:copy-of select="&cncatts;"/><xsl:apply-templates/></div>
  </xsl:template>

  <xsl:template match="dtb:imggroup | dtb:note | dtb:hd | dtb:poem | dtb:linegroup | dtb:line | dtb:prodnote">
    <div class="{local-name()}"><xsl:copy-of select="&catts;"/><xsl:apply-templates/></div>
  </xsl:template>

  <xsl:template match="dtb:bodymatter | dtb:rearmatter | dtb:byline | dtb:dateline | dtb:doctitle
                       | dtb:docauthor | dtb:epigraph">
    <div class="{local-name()}"><xsl:copy-of select="@id"/><xsl:apply-templates/></div>
  </xsl:template>

  <xsl:template match="dtb:levelhd">
    <div class="levelhd"><xsl:copy-of select="&cncatts;"/><xsl:apply-templates/></div>
  </xsl:template>

  <xsl:template match="dtb:author">
    <span class="author"><xsl:copy-of select="@id"/><xsl:apply-templates/></span>
  </xsl:template>

  <xsl:template match="dtb:div">
    <div><xsl:copy-of select="&catts;"/><xsl:apply-templates/></div>
  </xsl:template>

  <xsl:template match="dtb:blockquote/dtb:pagenum">
    <div class="dummy"><xsl:call-template name="pagenum"/></div>
  </xsl:template>

  <!-- Inline structures -->

  <xsl:template match="dtb:pagenum" name="pagenum">
    <span class="pagenum"><xsl:copy-of select="&cncatts;"/><xsl:apply-templates/></span>
  </xsl:template>

  <xsl:template match="dtb:lic">
    <span class="lic"><xsl:copy-of select="&cncatts;"/><xsl:apply-templates/></span>
  </xsl:template>

  <xsl:template match="dtb:linenum">
    <span class="linenum"><xsl:copy-of select="&catts;"/><xsl:apply-templates/></span>
  </xsl:template>

  <xsl:template match="dtb:sent">
    <span class="sentence"><xsl:copy-of select="&cncatts;"/><xsl:apply-templates/></span>
  </xsl:template>

  <xsl:template match="dtb:w">
    <span class="word"><xsl:copy-of select="@id"/><xsl:apply-templates/></span>
  </xsl:template>

  <xsl:template match="dtb:dfn">
    <span class="definition"><xsl:copy-of select="@id"/><xsl:apply-templates/></span>
  </xsl:template>

  <xsl:template match="dtb:a[not(@href)]">
    <span class="anchor"><xsl:copy-of select="@id"/><xsl:apply-templates/></span>
  </xsl:template>

  <xsl:template match="dtb:cite/dtb:title">
    <span class="title"><xsl:copy-of select="@id"/><xsl:apply-templates/></span>
  </xsl:template>

  <xsl:template match="dtb:poem/dtb:title">
    <p class="title"><xsl:copy-of select="@id"/><xsl:apply-templates/></p>
  </xsl:template>

  <!-- A title elsewhere keeps its text. -->
  <xsl:template match="dtb:title">
    <span class="title"><xsl:copy-of select="&cncatts;"/><xsl:apply-templates/></span>
  </xsl:template>

  <!-- Elements of the same name -->

  <xsl:template match="dtb:p | dtb:span | dtb:h1 | dtb:h2 | dtb:h3 | dtb:h4 | dtb:h5 | dtb:h6 | dtb:blockquote
                       | dtb:li | dtb:dl | dtb:dt | dtb:dd | dtb:table | dtb:tbody | dtb:thead | dtb:tfoot
                       | dtb:caption | dtb:colgroup | dtb:col | dtb:cite | dtb:code | dtb:kbd | dtb:q | dtb:samp
                       | dtb:em | dtb:strong | dtb:abbr | dtb:acronym | dtb:sup | dtb:sub">
    <xsl:element name="{local-name()}" namespace="http://www.w3.org/1999/xhtml">
      <xsl:copy-of select="&catts;"/>
      <xsl:apply-templates/>
    </xsl:element>
  </xsl:template>

  <xsl:template match="dtb:tr | dtb:th | dtb:td">
    <xsl:element name="{local-name()}" namespace="http://www.w3.org/1999/xhtml">
      <xsl:copy-of select="&catts;|@rowspan|@colspan"/>
      <xsl:apply-templates/>
    </xsl:element>
  </xsl:template>

  <xsl:template match="dtb:bdo">
    <bdo><xsl:copy-of select="@*"/><xsl:apply-templates/></bdo>
  </xsl:template>

  <xsl:template match="dtb:br">
    <br/>
  </xsl:template>

  <xsl:template match="dtb:a[@href]">
    <a><xsl:copy-of select="&catts;|@href"/><xsl:apply-templates/></a>
  </xsl:template>

  <xsl:template match="dtb:img">
    <img><xsl:copy-of select="&catts;|@src|@alt|@longdesc|@height|@width"/></img>
  </xsl:template>

  <xsl:template match="dtb:covertitle">
    <p class="covertitle"><xsl:copy-of select="&catts;"/><xsl:apply-templates/></p>
  </xsl:template>

  <xsl:template match="dtb:imggroup/dtb:caption">
    <p class="caption"><xsl:copy-of select="&catts;"/><xsl:apply-templates/></p>
  </xsl:template>

  <!-- References. The reference keeps its own id on an inner span, so that
       synchronisation points that name it still find it. -->

  <xsl:template match="dtb:noteref | dtb:annoref">
    <span class="{local-name()}">
      <xsl:attribute name="id">
        <xsl:text>_BRIOref_</xsl:text>
        <xsl:if test="not(starts-with(@idref, '#'))">#</xsl:if>
        <xsl:value-of select="@idref"/>
      </xsl:attribute>
      <xsl:choose>
        <xsl:when test="@id">
          <span><xsl:copy-of select="@id"/><xsl:apply-templates/></span>
        </xsl:when>
        <xsl:otherwise><xsl:apply-templates/></xsl:otherwise>
      </xsl:choose>
    </span>
  </xsl:template>

  <!-- Lists: headings first, then the list; a page number between items stands between
       two lists, the second continuing the first. -->

  <xsl:template match="dtb:list">
    <xsl:for-each select="dtb:hd">
      <div class="hd"><xsl:copy-of select="&catts;"/><xsl:apply-templates/></div>
    </xsl:for-each>
    <xsl:variable name="items" select="*[not(self::dtb:hd) and not(self::dtb:pagenum)]"/>
    <xsl:variable name="first" select="$items[not(preceding-sibling::dtb:pagenum)]"/>
    <xsl:if test="$first or not(dtb:pagenum)">
      <xsl:call-template name="list-element">
        <xsl:with-param name="items" select="$first"/>
        <xsl:with-param name="attributes" select="&catts;"/>
      </xsl:call-template>
    </xsl:if>
    <xsl:for-each select="dtb:pagenum">
      <xsl:variable name="page" select="generate-id()"/>
      <xsl:call-template name="pagenum"/>
      <xsl:variable name="segment" select="$items[generate-id(preceding-sibling::dtb:pagenum[1]) = $page]"/>
      <xsl:if test="$segment">
        <xsl:call-template name="list-element">
          <xsl:with-param name="items" select="$segment"/>
          <xsl:with-param name="attributes" select="../@class|../@title|../@xml:lang"/>
          <xsl:with-param name="list" select=".."/>
        </xsl:call-template>
      </xsl:if>
    </xsl:for-each>
  </xsl:template>

  <xsl:template name="list-element">
    <xsl:param name="items"/>
    <xsl:param name="attributes"/>
    <xsl:param name="list" select="."/>
    <xsl:choose>
      <xsl:when test="$list/@type = 'ol'">
        <ol>
          <xsl:copy-of select="$attributes"/>
          <xsl:apply-templates select="$items"/>
        </ol>
      </xsl:when>
      <xsl:otherwise>
        <ul>
          <xsl:attribute name="class">
            <xsl:choose>
              <xsl:when test="$list/@type = 'pl'">plain</xsl:when>
              <xsl:otherwise>unordered</xsl:otherwise>
            </xsl:choose>
          </xsl:attribute>
          <xsl:copy-of select="$attributes"/>
          <xsl:if test="$list/@enum">
            <xsl:attribute name="type">
              <xsl:choose>
                <xsl:when test="$list/@enum = 'U'">A</xsl:when>
                <xsl:when test="$list/@enum = 'X'">I</xsl:when>
                <xsl:otherwise><xsl:value-of select="$list/@enum"/></xsl:otherwise>
              </xsl:choose>
            </xsl:attribute>
          </xsl:if>
          <xsl:apply-templates select="$items"/>
        </ul>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- Everything else -->

  <xsl:template match="dtb:object">
    <xsl:copy-of select="."/>
    <xsl:apply-templates/>
  </xsl:template>

  <!-- MathML is shown by the view as it stands. -->
  <xsl:template match="m:*">
    <xsl:copy-of select="."/>
  </xsl:template>

  <!-- Elements no rule names keep their content: inline where they stand in running
       text, else as a block. -->
  <xsl:template match="*" priority="-1">
    <xsl:message>*** <xsl:value-of select="name(..)"/>/{<xsl:value-of select="namespace-uri()"/>}<xsl:value-of select="local-name()"/> ***</xsl:message>
    <xsl:choose>
      <xsl:when test="../text()[normalize-space()]">
        <span class="{local-name()}"><xsl:copy-of select="&catts;"/><xsl:apply-templates/></span>
      </xsl:when>
      <xsl:otherwise>
        <div class="{local-name()}"><xsl:copy-of select="&catts;"/><xsl:apply-templates/></div>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

</xsl:stylesheet>
